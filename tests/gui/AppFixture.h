// A fresh world for a GUI test: its own "executable" file (whose attributes hold the settings), its
// own XDG folders, alerts recorded instead of shown.
#pragma once

#include "Alert.h"
#include "FilePanel.h"
#include "TarnwickApp.h"
#include "platform/LinuxPlatform.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
        root = std::make_unique<QTemporaryDir>(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/app-XXXXXX"));
        ASSERT_TRUE(root->isValid());
        dir = root->path().toStdString();
        for (const char* sub : {"data", "config", "dirs", "bin"})
            std::filesystem::create_directories(dir + "/" + sub);
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir + "/data"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir + "/config"));
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(dir + "/dirs"));
        executable = dir + "/bin/tarnwick";
        std::ofstream(executable) << "not really a program\n";
        LinuxPlatform::Instance().OverrideExecutablePath(executable);
        Alert::Intercept(true);
        FilePanel::ForgetAnswers();
    }

    void TearDown() override { Alert::Intercept(false); }

    std::unique_ptr<QTemporaryDir> root;
    std::string dir;
    std::string executable;
};
