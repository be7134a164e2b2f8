/*
 * Tests gil_photo and its Impl against one 4000 x 3000 camera photo. Turns change the reported
 * size and the rotate code in the description. A load decodes a scaled RGB picture and keeps its
 * side, filter and fit_height as a load record. Turning a loaded photo makes a new picture, while
 * pictures already handed out keep their pixels. Further cases cover releasing only the picture
 * taken, a failed load or turn leaving record, picture and code untouched, constructions that
 * throw, and cancel_open.
 */
#include "base/DTErrors.h"
#include "slideshow2/DTCancelOpen.h"
#include "slideshow2/DTGilPhoto.h"
#include "support/TestFiles.h"
#include "support/TestJpeg.h"
#include "support/TestPhotos.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstring>
#include <vector>

using namespace kestrel;
using namespace kestrel::slideshow2;

namespace {

class Photo : public testing::Test {
protected:
    static std::string path() { return test::camera_photo(6); }

    // Copies the bytes, so a later comparison sees what the picture held at this moment, whatever
    // happens to it afterwards.
    static std::vector<uint8_t> pixels(const video_data_ptr& picture) {
        return std::vector<uint8_t>(picture->data(), picture->data() + picture->size());
    }
};

} // namespace

TEST_F(Photo, TurnsUpdateSizeAndCode) {
    gil_photo photo(path(), false);
    photo::Impl& impl = *photo.impl();
    EXPECT_EQ(4000u, impl.width());
    EXPECT_EQ(3000u, impl.height());
    EXPECT_EQ(path(), photo.desc().url);
    EXPECT_FALSE(photo.desc().transform.correct_orientantion);

    // The photo is not loaded yet, so the turn only swaps the reported width and height and
    // changes the description's rotate code.
    impl.rotate(1);
    EXPECT_EQ(1, photo.desc().transform.rotate);
    EXPECT_EQ(3000u, impl.width());
    EXPECT_EQ(4000u, impl.height());
    EXPECT_FALSE(impl.picture()) << "a turn loads nothing that was never loaded";

    struct turn_case {
        int by;
        int code;
    };
    // Cases run in order, each starting from the code the previous case left, so reordering them
    // changes every expectation after it.
    for (const turn_case& c : {turn_case{1, 2}, turn_case{1, 4}, turn_case{1, 0}, turn_case{3, 4},
                               turn_case{2, 1}, turn_case{3, 0}}) {
        impl.rotate(c.by);
        EXPECT_EQ(c.code, photo.desc().transform.rotate) << "by " << c.by;
    }
}

TEST_F(Photo, AppliedOrientationStandsThePhotoUp) {
    gil_photo photo(path(), true);
    EXPECT_EQ(3000u, photo.impl()->width());
    EXPECT_EQ(4000u, photo.impl()->height());
}

TEST_F(Photo, LoadTurnAndEarlierPicturesStayValid) {
    gil_photo photo(path(), false);
    photo::Impl& impl = *photo.impl();
    impl.reload();
    EXPECT_FALSE(impl.picture()) << "reload before any load does nothing";
    EXPECT_FALSE(impl.last_load().valid);

    // Side 180 goes to the width of this landscape photo: 4000 x 3000 keeps 4:3, giving 180 x 135,
    // three bytes per pixel.
    impl.load(180, 1.0);
    const video_data_ptr landscape = impl.picture();
    ASSERT_TRUE(landscape);
    EXPECT_EQ(180, landscape->width());
    EXPECT_EQ(135, landscape->height());
    EXPECT_EQ(2, landscape->pixel_format());
    EXPECT_EQ(180 * 3, landscape->line_size(0));
    // After a load the reported size is the prescaled decode's, same shape.
    EXPECT_EQ(500u, impl.width());
    EXPECT_EQ(375u, impl.height());
    const std::vector<uint8_t> before = pixels(landscape);

    impl.rotate(1);
    const video_data_ptr portrait = impl.picture();
    ASSERT_TRUE(portrait);
    EXPECT_EQ(135, portrait->width());
    // With rows 135 pixels wide, landscape pixel x of row 0 is compared with byte (x*135+134)*3 of
    // the portrait; x = 0 gives byte 402.
    EXPECT_EQ(180, portrait->height());
    // The first row of the landscape picture is the portrait's right column.
    for (int x = 0; x < 180; ++x)
        ASSERT_EQ(0, std::memcmp(&before[x * 3], portrait->data() + (x * 135 + 134) * 3, 3)) << x;
    // The earlier picture still owns its unchanged pixels.
    EXPECT_EQ(180, landscape->width());
    EXPECT_EQ(before, pixels(landscape));

    const photo::Impl::load_record record = impl.last_load();
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(180u, record.side);
    EXPECT_EQ(1.0, record.filter);
    EXPECT_FALSE(record.fit_height);

    // The side 100 goes to the height of the shown portrait: 135 x 180 scaled to height 100 gives
    // width 75.
    impl.load(100, true);
    EXPECT_EQ(100, impl.picture()->height()) << "fit_height applies the side to the height as shown";
    EXPECT_EQ(75, impl.picture()->width());
    EXPECT_EQ(0.0, impl.last_load().filter);
}

// The storyboard keeps its own copy of a thumbnail and frees the photo's:
// only the picture it took goes, never one a turn made since.
TEST_F(Photo, AReleaseFreesOnlyThePictureTaken) {
    gil_photo photo(path(), false);
    photo::Impl& impl = *photo.impl();
    // The release below tells pictures apart by identity, so first and turned must be two separate
    // pictures.
    impl.load(180, 1.0);
    const video_data_ptr first = impl.picture();
    impl.rotate(1);
    const video_data_ptr turned = impl.picture();
    impl.release_picture(first);
    EXPECT_EQ(turned, impl.picture()) << "a picture made since the one taken stays";
    impl.release_picture(turned);
    EXPECT_FALSE(impl.picture());
    EXPECT_EQ(135, turned->width()) << "the taken picture stays whole for its holder";
    impl.rotate(3);
    ASSERT_TRUE(impl.picture()) << "a turn after a release makes a new picture";
    EXPECT_EQ(180, impl.picture()->width());
}

TEST_F(Photo, FailedLoadKeepsTheLastRecordAndPicture) {
    test::TempDir dir;
    const std::string copy = dir.file("copy.jpg");
    test::write_file(copy, test::make_jpeg(test::jpeg_options()));
    gil_photo photo(copy, false);
    photo::Impl& impl = *photo.impl();
    // A small generated JPEG, overwritten below so that later reads of the same path fail.
    impl.load(32);
    const video_data_ptr picture = impl.picture();
    test::write_file(copy, "no longer a photo");
    // The decode fails on the rewritten file, and the checks after it show the record and picture
    // from the 32 load are kept.
    EXPECT_THROW(impl.load(20, 1.0), errors::error);
    EXPECT_EQ(32u, impl.last_load().side);
    EXPECT_EQ(picture, impl.picture());
    // Turning a loaded photo reads the file again, so it fails too.
    EXPECT_THROW(impl.rotate(1), errors::error);
    EXPECT_EQ(0, photo.desc().transform.rotate) << "a turn that cannot reopen the file changes nothing";
}

TEST_F(Photo, FilesThatAreNoPhotosFailAtConstruction) {
    test::TempDir dir;
    EXPECT_THROW(gil_photo(dir.file("missing.jpg"), true), errors::failure);
    EXPECT_THROW(gil_photo(dir.path(), true), errors::failure) << "a folder";
    EXPECT_THROW(gil_photo(std::string("\xff\xfe.jpg"), true), errors::failure) << "not UTF-8";
    // Built with no file: zero size and no picture, and a load is refused as an invalid operation.
    gil_photo_impl empty;
    EXPECT_EQ(0u, empty.width());
    EXPECT_FALSE(empty.picture());
    EXPECT_THROW(empty.load(180), errors::invalid_operation);
}

TEST(CancelOpen, SetsTheTokenAndIgnoresAnEmptyHandle) {
    // The token is shared with the handle, so the cancel that cancel_open sets through the handle
    // shows on the token.
    Controller::impl_ptr token = Controller::Impl::create();
    cancel_open(Controller::create(token));
    EXPECT_TRUE(token->is_cancelled());
    EXPECT_NO_THROW(cancel_open(ControllerPtr()));
}
