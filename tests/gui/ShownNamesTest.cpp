// The progress window names the file so that no character in its name reorders the rest.
#include "ProgressWindow.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(ShownNames, TheProgressWindowWritesDirectionCharactersOut)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    window.ShowFile(QStringLiteral("/music/report\u202Efdp.wav"), QStringLiteral("File 1 of 1"));
    const QLabel* name = Find<QLabel>(&window, "FileName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("/music/report\\u202Efdp.wav"));
}

} // namespace
