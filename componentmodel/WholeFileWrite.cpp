#include "componentmodel/WholeFileWrite.h"

#include "componentmodel/FileDraft.h"

namespace ComponentModel {

int writeWholeFile(const QString& path, const QByteArray& content)
{
    FileDraft draft(path);
    if (const int error = draft.make(content))
        return error;
    if (const int error = draft.holds(content))
        return error;
    return draft.place();
}

} // namespace ComponentModel
