// A fresh world for a GUI test: its own "executable" file (whose attributes hold the settings), its
// own XDG folders, alerts recorded instead of shown.
#pragma once

#include "Alert.h"
#include "FilePanel.h"
#include "TarnwickApp.h"
#include "platform/LinuxPlatform.h"
#include "support/DirTest.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class AppFixture : public DirTest {
protected:
    AppFixture() : DirTest("app") {}

    void SetUp() override
    {
        DirTest::SetUp();
        if (HasFatalFailure())
            return;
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

    std::string executable;
};
