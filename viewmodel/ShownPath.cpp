#include "viewmodel/ShownPath.h"

#include "base/DTUtf8Text.h"

namespace ViewModel {

QString shownPath(const std::string& bytes) { return QString::fromStdString(kestrel::utf8_escaped(bytes)); }

QString shownPath(const QString& path) { return shownPath(path.toUtf8().toStdString()); }

QString messagePath(const QString& shown)
{
    if (shown.size() <= mostMessagePathCharacters)
        return shown;
    const QChar ellipsis(0x2026);
    // The end names the file: it keeps the larger half.
    qsizetype head = (mostMessagePathCharacters - 1) / 3;
    qsizetype tail = mostMessagePathCharacters - 1 - head;
    // No character is cut in half.
    if (shown.at(head - 1).isHighSurrogate())
        --head;
    if (shown.at(shown.size() - tail).isLowSurrogate())
        --tail;
    return shown.left(head) + ellipsis + shown.right(tail);
}

} // namespace ViewModel
