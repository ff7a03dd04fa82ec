#pragma once
// Whether the browser still wants one plug-in instance, and how many calls of the plug-in for
// it are on the stack.
//
// WebKit destroys an instance synchronously when its element goes away, when the document is
// rewritten or left, even while the plug-in is inside one of its own calls into the page
// (NPN_Invoke of a page function). The instance has to survive its own destruction: while a
// call of the plug-in is on the stack, NPP_Destroy only marks the instance as going, and the
// outermost call frees it on its way out. Code that resumes after a call into the browser asks
// resumeAfterBrowserCall(), which unwinds to the browser entry point (InstanceGone) when the
// instance went away meanwhile: nothing more is done for a page that is gone.

// Thrown after a call into the browser that destroyed the instance; caught only at the plug-in's
// entry points. Deliberately not a std::exception, so that no handler for ordinary failures
// takes it for one.
struct InstanceGone {};

class InstanceLife {
public:
    bool isGoing() const { return m_going; }
    void markGoing() { m_going = true; }
    bool hasFrames() const { return m_frames > 0; }

    void enterFrame() { ++m_frames; }
    // True when the outermost frame of a going instance leaves: the caller frees it now.
    bool leaveFrame() { return --m_frames == 0 && m_going; }

    // Called before and after every call into the browser that can run page script.
    void resumeAfterBrowserCall() const {
        if (m_going) throw InstanceGone{};
    }

private:
    int m_frames = 0;
    bool m_going = false;
};
