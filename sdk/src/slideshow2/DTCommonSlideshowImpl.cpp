/*
 * Keeps the slideshow's slides in one vector guarded by slides_mutex. Each change checks its
 * indices, edits the vector under the lock, releases it and then calls on_change_timeline. Slides
 * taken out of the list are released only after the lock is gone, so their destruction never runs
 * under it. Every bad index goes through fail_index, which logs and throws before the list is
 * touched.
 */
#include "DTCommonSlideshowImpl.h"

#include "base/DTErrors.h"
#include "base/DTLog.h"
#include "base/DTNumberText.h"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <stdexcept>

namespace kestrel {
namespace slideshow2 {

common_slideshow_impl::common_slideshow_impl(slide_factory_t factory)
    : slide_factory(std::move(factory)) {}

// Slides go last and in list order, after the layers above (and the
// renderer that reads them) are gone.
common_slideshow_impl::~common_slideshow_impl() {
    slide_factory.clear();
    for (slide_ptr& entry : slides)
        entry.reset();
    slides.clear();
}

void common_slideshow_impl::fail_index(const char* line_start, std::size_t index) const {
    // Example: get_slide(5) with three slides logs the operation's text, then "5 (slides count:
    // 3)".
    log_line(logger::error()) << line_start << text::to_text(static_cast<unsigned long long>(index))
                              << " (slides count: "
                              << text::to_text(static_cast<unsigned long long>(slides.size()))
                              << ")" << std::endl;
    KESTREL_THROW(errors::failure("invalid index"));
}

slide_ptr common_slideshow_impl::insert_slide(std::size_t index) { return insert_slides(index, 1).front(); }

std::vector<slide_ptr> common_slideshow_impl::insert_slides(std::size_t index, std::size_t count) {
    std::vector<slide_ptr> made;
    {
        boost::mutex::scoped_lock lock(slides_mutex);
        // index equal to the size is allowed and appends.
        if (index > slides.size())
            fail_index("[common_slideshow_impl::insert_slide] invalid index ", index);
        made.reserve(count);
        // All slides are made, under the lock, before any is inserted, so a throwing factory or a
        // null slide leaves the list unchanged.
        for (std::size_t i = 0; i < count; ++i) {
            made.push_back(slide_factory());
            if (!made.back())
                KESTREL_THROW(errors::invalid_pointer());
        }
        slides.insert(slides.begin() + static_cast<std::ptrdiff_t>(index), made.begin(), made.end());
    }
    // A count of 0 changes nothing, runs no hook and returns an empty vector.
    if (count > 0)
        on_change_timeline();
    return made;
}

void common_slideshow_impl::move_slide(std::size_t from, std::size_t to) {
    {
        boost::mutex::scoped_lock lock(slides_mutex);
        if (from >= slides.size())
            fail_index("[common_slideshow_impl::move_slide] invalid index 'from' ", from);
        if (to >= slides.size())
            fail_index("[common_slideshow_impl::move_slide] invalid index 'to' ", to);
        // Taking the slide out and putting it back at `to` is one rotation
        // of the range between the two positions; nothing is allocated.
        const auto first = slides.begin();
        const auto at_from = first + static_cast<std::ptrdiff_t>(from);
        const auto at_to = first + static_cast<std::ptrdiff_t>(to);
        // Example with A B C: from 0 to 2 rotates A to the end, giving B C A; from 2 to 0 rotates
        // C to the front, giving C A B. from == to changes nothing.
        if (from < to)
            std::rotate(at_from, at_from + 1, at_to + 1);
        else if (to < from)
            std::rotate(at_to, at_from, at_from + 1);
    }
    // Runs even when from == to.
    on_change_timeline();
}

void common_slideshow_impl::remove_slide(std::size_t index) { remove_slides(index, 1); }

void common_slideshow_impl::remove_slides(std::size_t first, std::size_t count) {
    if (count == 0)
        return;
    // Slides whose last holder was the list are destroyed after the lock is
    // released: their teardown must not run under the list lock.
    std::vector<slide_ptr> removed;
    {
        boost::mutex::scoped_lock lock(slides_mutex);
        // Compared as count > size - first so first + count cannot overflow. Example: three
        // slides, first 1, count 5: 5 > 2 fails and logs index 5.
        if (first >= slides.size() || count > slides.size() - first)
            fail_index("[common_slideshow_impl::remove_slide] invalid index ",
                       first < slides.size() ? first + count - 1 : first);
        const auto from = slides.begin() + static_cast<std::ptrdiff_t>(first);
        const auto to = from + static_cast<std::ptrdiff_t>(count);
        // Moved out so the list's references leave with the erase.
        removed.assign(std::make_move_iterator(from), std::make_move_iterator(to));
        slides.erase(from, to);
    }
    removed.clear();
    on_change_timeline();
}

slide_ptr common_slideshow_impl::get_slide(std::size_t index) {
    boost::mutex::scoped_lock lock(slides_mutex);
    if (index >= slides.size())
        fail_index("[common_slideshow_impl::get_slide] invalid index ", index);
    return slides[index];
}

std::size_t common_slideshow_impl::count() {
    boost::mutex::scoped_lock lock(slides_mutex);
    return slides.size();
}

std::size_t common_slideshow_impl::index_of(slide_ptr slide) const {
    boost::mutex::scoped_lock lock(slides_mutex);
    const auto found = std::find(slides.begin(), slides.end(), slide);
    // A null slide throws too, even if the list holds a null entry.
    if (!slide || found == slides.end()) {
        log_line(logger::error()) << "[common_slideshow_impl::index_of] slide not found "
                                  << std::endl;
        BOOST_THROW_EXCEPTION(std::runtime_error("slide not found"));
    }
    return static_cast<std::size_t>(found - slides.begin());
}

void common_slideshow_impl::clear() {
    std::vector<slide_ptr> removed;
    {
        boost::mutex::scoped_lock lock(slides_mutex);
        // The swap empties the list under the lock; the slides are released afterwards in list
        // order.
        removed.swap(slides);
    }
    for (slide_ptr& entry : removed)
        entry.reset();
    on_change_timeline();
}

} // namespace slideshow2
} // namespace kestrel
