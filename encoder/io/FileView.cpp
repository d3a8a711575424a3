/*
 * Serves libsndfile's reads from the file through pread, then lays the changes over the bytes just
 * read. The callbacks in io() share one static table and take the view from their user data, so
 * position_ belongs to each view and the descriptor's own offset is left alone. A change counts
 * for the reads made after replace().
 */
#include "FileView.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace gogo {

void FileView::replace(sf_count_t offset, std::string bytes)
{
    changes_.push_back({offset, std::move(bytes)});
}

sf_count_t FileView::readFile(sf_count_t offset, unsigned char* data, sf_count_t count) const
{
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd_, data + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // Only the overlap with the bytes really read is written: for a read of 50 bytes at 100, a
    // 20-byte change at 140 sets data[40] to data[49].
    for (const Change& change : changes_) {
        const sf_count_t from = std::max(offset, change.offset);
        const sf_count_t to = std::min(offset + done, change.offset + sf_count_t(change.bytes.size()));
        for (sf_count_t i = from; i < to; ++i)
            data[i - offset] = static_cast<unsigned char>(change.bytes[size_t(i - change.offset)]);
    }
    return done;
}

sf_count_t FileView::readAt(sf_count_t position, void* data, sf_count_t count) const
{
    return readFile(position, static_cast<unsigned char*>(data), count);
}

SF_VIRTUAL_IO* FileView::io()
{
    // The entries follow the order of SF_VIRTUAL_IO's fields: length, seek, read, write, tell.
    static SF_VIRTUAL_IO functions{
        [](void* self) { return static_cast<FileView*>(self)->length(); },
        [](sf_count_t offset, int whence, void* self) -> sf_count_t {
            auto* view = static_cast<FileView*>(self);
            if (whence == SEEK_END && view->endHidden_)
                return -1;
            const sf_count_t base = whence == SEEK_CUR   ? view->position_
                                    : whence == SEEK_END ? view->length()
                                                         : 0;
            // A target before byte 0 is refused with position_ unchanged; one past the end is
            // accepted, and a read there gives 0 bytes.
            if (offset < -base)
                return -1;
            view->position_ = base + offset;
            return view->position_;
        },
        [](void* data, sf_count_t count, void* self) {
            auto* view = static_cast<FileView*>(self);
            const sf_count_t n = view->readAt(view->position_, data, count);
            view->position_ += n;
            return n;
        },
        [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [](void* self) { return static_cast<FileView*>(self)->position_; },
    };
    return &functions;
}

} // namespace gogo
