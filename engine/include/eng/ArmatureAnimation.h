#pragma once
// The movement an armature plays. Headless, it records what was asked.
namespace eng {

class ArmatureAnimation {
public:
    // loop: -1 keeps the movement's own setting, which is looping here; 0 once; 1 loops.
    void playWithIndex(int index, int durationTo = -1, int loop = -1);
    void stop() { playing_ = false; }
    void setSpeedScale(float scale) { speedScale_ = scale; }
    float getSpeedScale() const { return speedScale_; }

    bool isPlaying() const { return playing_; }
    int getMovementIndex() const { return index_; }  // -1 before any play
    bool isLooping() const { return loop_; }
    int getPlayCount() const { return plays_; }

private:
    bool playing_ = false;
    int index_ = -1;
    bool loop_ = false;
    int plays_ = 0;
    float speedScale_ = 1.0f;
};

} // namespace eng
