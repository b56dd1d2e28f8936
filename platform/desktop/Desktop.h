#pragma once

class QApplication;

// The look and language of standard dialogs, and what the desktop offers.
namespace Desktop {

// Korean texts on standard buttons and dialogs, Korean calendars (month and weekday names, weeks
// starting on Sunday) whatever the system language, "맑은 고딕" mapped onto installed Korean
// fonts, and one style sheet for the plain white look of every window.
void installKoreanLook(QApplication& app);

// False on desktops without a notification area (plain GNOME, a bare X server).
bool hasTray();

} // namespace Desktop
