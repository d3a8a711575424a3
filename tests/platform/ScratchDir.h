// A fresh directory in the build tree, whose file system keeps user extended attributes, with
// helpers to put files and scripts in it.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

class ScratchDir {
public:
    ScratchDir() { EXPECT_TRUE(dir.isValid()); }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    std::string Write(const std::string& name, const std::string& contents, mode_t mode = 0644) const
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << contents;
        chmod(path.c_str(), mode);
        return path;
    }

    std::string Script(const std::string& name, const std::string& body) const
    {
        return Write(name, "#!/bin/sh\n" + body, 0755);
    }

private:
    static QString Template()
    {
        std::filesystem::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
        return QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/platform-XXXXXX");
    }

    QTemporaryDir dir{Template()};
};
