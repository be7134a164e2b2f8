#pragma once
// The engine's properties text of one slide (its motion, its photo's
// turn), as the storyboard keeps it for every slide: compressed. The texts
// are alike and about 1.5 KB each, and a storyboard of thousands of slides
// held them whole as most of its memory; compressed they take a third.
//
// A value that any thread may copy; equal texts compare equal.

#include <QByteArray>
#include <QString>

namespace ViewModel {

class SlideSettings {
public:
    SlideSettings() = default;
    // Implicit, so that a text stands wherever a slide's settings do.
    SlideSettings(const QString& text);
    SlideSettings(const char* text) : SlideSettings(QString::fromUtf8(text)) {}

    QString text() const;
    bool isEmpty() const { return packed_.isEmpty(); }
    bool operator==(const SlideSettings& other) const { return packed_ == other.packed_; }
    bool operator!=(const SlideSettings& other) const { return !(*this == other); }

private:
    QByteArray packed_;
};

} // namespace ViewModel
