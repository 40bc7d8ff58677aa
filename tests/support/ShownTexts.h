#pragma once
// What the toast, the message box and the wait box show: the strings of the labels and the
// markup of the rich texts under them, in tree order; "" when none is on screen. The
// plain text of a rich text appears whole inside its markup.
#include <string>

namespace eng {
class Node;
}

namespace testsupport {

std::string labelTextUnder(const eng::Node* node);
std::string toastText();
std::string msgboxText();
std::string waitBoxText();
inline bool shows(const std::string& shown, const std::string& text) { return shown.find(text) != std::string::npos; }
// Whether the wait box shows the text now and until half a second before its time is up,
// and is gone half a second after (the clock is advanced meanwhile).
bool waitBoxLasts(const std::string& text, float seconds);

}  // namespace testsupport
