// The folder of a run's core FIFOs, where $TMPDIR is shared without the sticky bit and another user
// swaps it for a link to a folder of the user's own while an encoder runs: the run's end removes
// nothing through the link, and the encoder was never given the folder's name.
#include "QueueFixture.h"
#include "core/EncoderCores.h"
#include "platform/SharedTmp.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using queuefixture::QueueTest;
using namespace sharedtmp;

TEST_F(QueueTest, ACoresFolderSwappedForALinkRemovesNothingThroughIt)
{
    const auto other = OrdinaryUser();
    if (!other)
        GTEST_SKIP() << "no other user to be";
    const SharedTmp tmp;
    const std::string precious = tmp.Root() + "/thesis";
    const std::set<std::string> before = MakePrecious(precious);

    const SavedVariable tmpdir("TMPDIR"), runtime("XDG_RUNTIME_DIR"), hold("STANDIN_HOLD");
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.Shared()));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("STANDIN_HOLD", "1");
    AddEntries({"a.wav"});
    std::ofstream(Entry("a.wav")) << "RIFF";
    queue->Start(standin::kStandIn, {}, {}, 4);
    ASSERT_TRUE(WaitForLaunches(1));
    const std::vector<std::string> args = Launches().front().args;
    const auto pool = std::find(args.begin(), args.end(), "--core-pool");
    ASSERT_NE(pool, args.end()) << "the encoder was given no FIFO of further cores";
    EXPECT_EQ(pool[1], EncoderCores::ChildPath()) << "a name another user can point elsewhere";
    const std::set<std::string> made = Tree(tmp.Shared());
    ASSERT_EQ(made.size(), 3u) << "the folder, its lock and one FIFO";
    const std::string folder = tmp.Shared() + "/" + *made.begin();

    ASSERT_EQ(SwapForLink(*other, folder, precious), 0);
    std::ofstream(Entry("a.wav.go")).flush();
    ASSERT_TRUE(WaitForRunEnd());

    EXPECT_EQ(Tree(precious), before);
    EXPECT_TRUE(fs::is_symlink(folder)) << "another user's link is theirs to remove";
    EXPECT_TRUE(Tree(folder + ".away").empty()) << "the run's own FIFOs still go";
}

} // namespace
