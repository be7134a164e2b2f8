/*
 * Each step stops the write at its first error, so nothing is placed unless the draft was made and
 * read back whole, and the hook runs only then.
 */
#include "componentmodel/WholeFileWrite.h"

#include "componentmodel/FileDraft.h"

namespace ComponentModel {

int writeWholeFile(const QString& path, const QByteArray& content, const std::function<void()>& beforePlacing,
                   struct stat* placed)
{
    FileDraft draft(path);
    if (const int error = draft.make(content))
        return error;
    if (const int error = draft.holds(content))
        return error;
    if (beforePlacing)
        beforePlacing();
    return draft.place(placed);
}

} // namespace ComponentModel
