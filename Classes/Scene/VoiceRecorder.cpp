/*
 * Turns the button's events into one recording at a time. A press starts the host, hangs a
 * countdown node on the owner and lifts the input box out. scheduleStep and onRecording then
 * re-arm each other once a second, and at zero they feed kStopEvent into onEvent, so a timeout and
 * a release share one stop path. That path goes through Finishing to sendRecord, at once or after
 * a delayed action, and finish stops the host, hands the clip on and deletes the file. Each entry
 * point checks state_ first, which makes late or repeated calls harmless.
 */
#include "Scene/VoiceRecorder.h"

#include <algorithm>
#include <cstdio>

#include "Common/GlobalData.h"
#include "Net/velmora_chat.h"
#include "Tlv/Tlv_toast.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "VoiceDevice.h"
#include "eng/CallFunc.h"
#include "eng/DelayTime.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/Node.h"
#include "eng/Sequence.h"
#include "gui/QNLableTTF.h"
#include "gui/QNRichEdit.h"

namespace {
// The configured time is forced into 1 to 60: a setting of 0 counts down from 1 and a setting of
// 300 from 60, so the countdown starts above zero.
int speechSeconds() {
    return std::clamp(GlobalData::getMaxSpeechTime(), VoiceRecorder::kMinSeconds, VoiceRecorder::kMaxSeconds);
}

std::string countdownText(int seconds) {
    char text[64];
    std::snprintf(text, sizeof text, VoiceRecorder::kCountdownFormat, seconds);
    return text;
}
} // namespace

VoiceRecorder::VoiceRecorder(eng::Node* owner, QNRichEdit* input, Config config)
    : owner_(owner), input_(input), config_(std::move(config)) {}

std::string VoiceRecorder::clipPath() const { return Utils::getLocalResourcePath(config_.file); }

void VoiceRecorder::resumePlayback() {
    Utils::resumeMusic();
    resumeSpeech();
}

void VoiceRecorder::onEvent(int event) {
    if (event == 1) {
        if (state_ != State::Idle) return;
        if (!GlobalData::getMainRole()) return;
        if (config_.mayStart && !config_.mayStart()) return;
        const std::string path = clipPath();
        // A clip left from an earlier recording must never go out as this one.
        eng::FileUtils::getInstance()->removeFile(path);
        if (config_.pauseBeforeStart) {
            Utils::pauseMusic();
            pauseSpeech();
        }
        if (!JniUtil::startRecording(path)) {
            // Playback was already paused in this mode, so a failed start has to undo it; in the
            // other mode nothing has been paused yet.
            if (config_.pauseBeforeStart) resumePlayback();
            Tlv_toast::show(kStartFailed);
            return;
        }
        if (!config_.pauseBeforeStart) {
            Utils::pauseMusic();
            pauseSpeech();
        }
        state_ = State::Recording;
        countdown_ = speechSeconds();
        eng::Node* node = eng::Node::create();
        node->setPosition(0, 0);
        if (QNLableTTF* label = QNLableTTF::create(countdownText(countdown_), "FZHei-B01S", 20)) {
            label->setAnchorPoint(config_.labelAnchor);
            label->setPosition(config_.labelPosition);
            node->addChild(label, 1, kLabelTag);
        }
        // A box that sits under another parent is left alone. heldInput_ takes the box before it
        // leaves its parent, and inputZ_ remembers where restoreInput must put it back.
        if (input_ && input_->getParent() == owner_) {
            heldInput_.reset(input_);
            inputZ_ = input_->getLocalZOrder();
            input_->setEnable(false);
            input_->removeFromParentAndCleanup(false);
        }
        if (config_.showRecording) config_.showRecording(true);
        scheduleStep(node);
        owner_->addChild(node, config_.nodeZ, kNodeTag);
        return;
    }
    if (state_ != State::Recording) return;
    // The pending countdown step is an action of this node, so it goes with the node.
    owner_->removeChildByTag(kNodeTag, true);
    restoreInput();
    if (config_.finishDelay > 0) {
        state_ = State::Finishing;
        eng::Action* wait = eng::Sequence::create(
            {eng::DelayTime::create(config_.finishDelay), eng::CallFunc::create([this] { sendRecord(); })});
        // The tag lets abandon cancel the wait, whose callback captures this recorder.
        wait->setTag(kFinishActionTag);
        owner_->runAction(wait);
        return;
    }
    state_ = State::Finishing;
    sendRecord();
}

void VoiceRecorder::scheduleStep(eng::Node* node) {
    node->runAction(eng::Sequence::create({eng::DelayTime::create(1.0f), eng::CallFunc::create([this] { onRecording(); })}));
}

// With a start value of 3 the label goes 3, 2, 1, 0, and the third step stops the recording
// instead of scheduling another.
void VoiceRecorder::onRecording() {
    eng::Node* node = owner_->getChildByTag(kNodeTag);
    if (!node || state_ != State::Recording) return;
    --countdown_;
    if (auto* label = dynamic_cast<QNLableTTF*>(node->getChildByTag(kLabelTag))) label->setString(countdownText(countdown_));
    if (countdown_ > 0)
        scheduleStep(node);
    else
        onEvent(kStopEvent);
}

void VoiceRecorder::restoreInput() {
    if (!heldInput_) return;
    QNRichEdit* box = heldInput_.get();
    box->setEnable(true);
    // The box is back under the owner before heldInput_ lets go of it.
    if (!box->getParent()) owner_->addChild(box, inputZ_);
    heldInput_.reset();
    if (config_.showRecording) config_.showRecording(false);
}

void VoiceRecorder::sendRecord() {
    if (state_ != State::Finishing) return;
    finish(true);
}

// The host is stopped before the clip is read, and the file is deleted only after that. A missing,
// empty or oversized clip or an absent main role skips the sending, but deletion and resumed
// playback still follow.
void VoiceRecorder::finish(bool sendClip) {
    state_ = State::Idle;
    JniUtil::stopRecording();
    const std::string path = clipPath();
    if (sendClip) {
        std::optional<std::vector<uint8_t>> clip = eng::FileUtils::getInstance()->getDataFromFile(path);
        if (!clip || clip->empty()) {
            eng::log("voice: no clip in %s, nothing sent", path.c_str());
        } else if (clip->size() > host::kMaxVoiceClipBytes) {
            eng::log("voice: a clip of %zu bytes is over the cap of %u, not sent", clip->size(),
                     static_cast<unsigned>(host::kMaxVoiceClipBytes));
        } else if (!GlobalData::getMainRole()) {
            eng::log("voice: no main role, the clip is not sent");
        } else if (config_.send) {
            config_.send(*clip);
        }
    }
    eng::FileUtils::getInstance()->removeFile(path);
    resumePlayback();
}

// Covers both active states: removing the node ends a countdown, stopping the tagged action ends a
// finishing wait.
void VoiceRecorder::abandon() {
    if (state_ == State::Idle) return;
    owner_->removeChildByTag(kNodeTag, true);
    owner_->stopActionByTag(kFinishActionTag);
    restoreInput();
    eng::log("voice: the panel went while recording, nothing sent");
    finish(false);
}
