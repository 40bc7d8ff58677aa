#pragma once
// The texts that the toast, the message box and the wait box show, read from the labels
// under them in tree order; "" when none is on screen.
#include <string>

namespace eng {
class Node;
}

namespace testsupport {

std::string labelTextUnder(const eng::Node* node);
std::string toastText();
std::string msgboxText();
std::string waitBoxText();

}  // namespace testsupport
