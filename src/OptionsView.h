// The "Gogo options" tab: bit rate, output mode, output directory and the two switches.
#pragma once

#include "core/EncoderCommand.h"

#include <QWidget>

#include <string>

class OptionsView : public QWidget {
    Q_OBJECT
public:
    OptionsView(const QRect& frame, QWidget* parent = nullptr);

    // The choices as they stand; read once at the start of each run.
    EncoderOptions Options() const;

    // MSG_SELECT_OUTPUT_DIR and MSG_OUTPUT_DIR_CHOSEN (the directory already resolved).
    void ShowOutputDirPanel();
    void SetOutputDir(const std::string& path);
};
