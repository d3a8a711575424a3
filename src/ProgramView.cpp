#include "ProgramView.h"

// Placeholder until the program options tab lands.
ProgramView::ProgramView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Program options"));
    setGeometry(frame);
}
void ProgramView::ShowLocateGogoPanel() {}
void ProgramView::SetGogoLocation(const std::string&) {}
void ProgramView::GogoLocationChanged() {}
void ProgramView::SwitchChanged(uint32_t) {}
