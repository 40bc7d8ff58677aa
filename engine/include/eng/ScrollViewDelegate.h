#pragma once

namespace eng {

class ScrollView;

// Told of every change of a scroll view's offset and zoom. Not retained by the view:
// the delegate (usually the view's owner) must outlive it or clear itself.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) {}
    virtual void scrollViewDidZoom(ScrollView* view) {}
};

} // namespace eng
