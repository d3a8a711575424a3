#include "OptionsView.h"

// Placeholder until the options tab lands.
OptionsView::OptionsView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Gogo options"));
    setGeometry(frame);
}
EncoderOptions OptionsView::Options() const
{
    return {};
}
void OptionsView::ShowOutputDirPanel() {}
void OptionsView::SetOutputDir(const std::string&) {}
