// A test with a fresh directory of its own in the build tree (a real disk, unlike a tmpfs /tmp),
// removed afterwards.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class DirTest : public ::testing::Test {
protected:
    // `prefix` starts the directory's name, telling whose it is when one is left behind.
    explicit DirTest(const char* name) : prefix(name) {}

    void SetUp() override
    {
        std::filesystem::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
        root = std::make_unique<QTemporaryDir>(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/") +
                                               QLatin1String(prefix) + QStringLiteral("-XXXXXX"));
        ASSERT_TRUE(root->isValid());
        dir = root->path().toStdString();
    }

    std::unique_ptr<QTemporaryDir> root;
    std::string dir;

private:
    const char* prefix;
};
