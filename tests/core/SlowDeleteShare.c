/* A share where deleting takes as long as the test wants: mounts a FUSE file system at MOUNT holding
 * one file NAME of SIZE bytes and serves it until unmounted. A delete of NAME writes WAITDIR/deleting
 * and answers only once a byte can be read from the FIFO WAITDIR/release. While the answer is
 * pending the deleting process is in the kernel, where no signal reaches it, as on a slow network
 * share: a kill takes effect only once the delete is done. Needs the right to mount (root).
 * Writes WAITDIR/mounted once the share is there.
 *
 * Usage: slow_delete_share MOUNT NAME SIZE WAITDIR */
#include <errno.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* name;
static uint64_t size;
static int gone;
static const char* mountPoint;

/* The test went away: the share goes with it rather than stay mounted without a server. */
static void Leave(int signal)
{
    (void)signal;
    umount2(mountPoint, MNT_DETACH);
    _exit(1);
}

static void Touch(const char* dir, const char* file)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, file);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

static void Reply(int fd, uint64_t unique, int error, const void* body, size_t length)
{
    char out[sizeof(struct fuse_out_header) + 256];
    struct fuse_out_header header = {(uint32_t)(sizeof header + length), -error, unique};
    memcpy(out, &header, sizeof header);
    if (length)
        memcpy(out + sizeof header, body, length);
    if (write(fd, out, header.len) < 0 && errno != ENOENT)
        perror("slow_delete_share: reply");
}

static void Attr(uint64_t node, struct fuse_attr* attr)
{
    memset(attr, 0, sizeof *attr);
    attr->ino = node;
    attr->mode = node == FUSE_ROOT_ID ? S_IFDIR | 0755 : S_IFREG | 0644;
    attr->nlink = node == FUSE_ROOT_ID ? 2 : 1;
    attr->size = node == FUSE_ROOT_ID ? 0 : size;
    attr->blksize = 4096;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: slow_delete_share MOUNT NAME SIZE WAITDIR\n");
        return 2;
    }
    mountPoint = argv[1];
    name = argv[2];
    size = strtoull(argv[3], NULL, 10);
    const char* waitDir = argv[4];
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        perror("slow_delete_share: /dev/fuse");
        return 1;
    }
    char options[128];
    snprintf(options, sizeof options, "fd=%d,rootmode=40000,user_id=0,group_id=0,allow_other", fd);
    if (mount("slowshare", argv[1], "fuse.slowshare", MS_NOSUID | MS_NODEV, options) != 0) {
        perror("slow_delete_share: mount");
        return 1;
    }
    signal(SIGTERM, Leave);
    static char in[FUSE_MIN_READ_BUFFER + (1 << 20)];
    for (;;) {
        const ssize_t got = read(fd, in, sizeof in);
        if (got < 0) {
            if (errno == EINTR || errno == ENOENT || errno == EAGAIN)
                continue;
            return errno == ENODEV ? 0 : 1; /* unmounted */
        }
        const struct fuse_in_header* header = (const struct fuse_in_header*)in;
        const char* body = in + sizeof *header;
        switch (header->opcode) {
        case FUSE_INIT: {
            const struct fuse_init_in* init = (const struct fuse_init_in*)body;
            struct fuse_init_out out;
            memset(&out, 0, sizeof out);
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = init->max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 65536;
            out.time_gran = 1;
            Reply(fd, header->unique, 0, &out, sizeof out);
            Touch(waitDir, "mounted");
            break;
        }
        case FUSE_LOOKUP:
            if (header->nodeid == FUSE_ROOT_ID && !gone && strcmp(body, name) == 0) {
                struct fuse_entry_out entry;
                memset(&entry, 0, sizeof entry);
                entry.nodeid = 2;
                entry.generation = 1;
                Attr(2, &entry.attr);
                Reply(fd, header->unique, 0, &entry, sizeof entry);
            } else {
                Reply(fd, header->unique, ENOENT, NULL, 0);
            }
            break;
        case FUSE_GETATTR: {
            struct fuse_attr_out out;
            memset(&out, 0, sizeof out);
            Attr(header->nodeid, &out.attr);
            Reply(fd, header->unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_UNLINK:
            if (header->nodeid == FUSE_ROOT_ID && !gone && strcmp(body, name) == 0) {
                char release[4096];
                snprintf(release, sizeof release, "%s/release", waitDir);
                Touch(waitDir, "deleting");
                const int wait = open(release, O_RDONLY | O_CLOEXEC);
                char byte;
                if (wait >= 0) {
                    while (read(wait, &byte, 1) < 0 && errno == EINTR) {
                    }
                    close(wait);
                }
                gone = 1;
                Reply(fd, header->unique, 0, NULL, 0);
            } else {
                Reply(fd, header->unique, ENOENT, NULL, 0);
            }
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            break; /* no answer */
        case FUSE_DESTROY:
            Reply(fd, header->unique, 0, NULL, 0);
            return 0;
        case FUSE_OPEN:
        case FUSE_OPENDIR:
            Reply(fd, header->unique, EACCES, NULL, 0);
            break;
        default:
            Reply(fd, header->unique, ENOSYS, NULL, 0);
            break;
        }
    }
}
