#include "viewmodel/SlideSettings.h"

namespace ViewModel {

// UTF-8 keeps any text whole, and costs the engine's one-byte characters
// above 127 only a byte more each.
SlideSettings::SlideSettings(const QString& text)
    : packed_(text.isEmpty() ? QByteArray() : qCompress(text.toUtf8()))
{
    // qCompress leaves the room of the worst case, the text's size.
    packed_.squeeze();
}

QString SlideSettings::text() const { return packed_.isEmpty() ? QString() : QString::fromUtf8(qUncompress(packed_)); }

} // namespace ViewModel
