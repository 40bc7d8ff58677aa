/*
 * Exchanges version data with the update service ahead of the login and acts on its answer. A
 * received decision is unpacked into tracked texts, which are freed on each way out; the response
 * code and the chosen package are first copied into std::string, because the download outlives the
 * message body. From there control goes one of two ways: the start screen begins the login, or the
 * network connection is closed and a MyAssetsManager takes over with the start screen as its
 * delegate.
 */
#include "Net/velmora_update.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <climits>
#include <string>
#include <string_view>

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/LoadingLayer.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/JsonDocument.h"
#include "eng/Log.h"
#include "eng/Scene.h"

namespace {

MainSceneLayer* runningStartScreen() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    return scene ? dynamic_cast<MainSceneLayer*>(scene->getChildByTag(MAIN_SCENE_TAG)) : nullptr;
}

// The first package of the kind; "url" and "version" of another JSON type count as absent.
struct Package {
    std::string url;
    std::string md5;
    int version = 0;
};
Package findPackage(const char* json, int jsonLen, int kind) {
    Package found;
    // A null text becomes an empty view, so the loop finds nothing and the caller reads the empty
    // url as "no package".
    eng::JsonDocument doc = eng::JsonDocument::parse(std::string_view(json ? json : "", json ? jsonLen : 0));
    eng::JsonValue list = doc.root();  // not an array, or not parsed: no elements
    for (size_t i = 0; i < list.size(); ++i) {
        eng::JsonValue p = list[i];
        if (p.isObject() && p["type"].getInt(0) == kind) {
            found.url = p["url"].getString();
            found.md5 = p["md5"].getString();
            // Read as 64 bits first, so 3000000000 is seen to lie outside int and becomes 0
            // instead of wrapping to a negative number.
            int64_t v = p["version"].getInt(0);
            found.version = v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : 0;
            break;
        }
    }
    return found;
}
} // namespace

void update_uploadVersionInfo() {
    std::string account = GlobalData::getLocalAccount();
    std::string imei = JniUtil::getImei();
    std::string imsi = JniUtil::getImsi();
    velmora::table::update_versionInfo.send(int32_t{0}, account, imei, imsi, int32_t{2},
                                            static_cast<int32_t>(MyAssetsManager::getResVersionCode()), int32_t{-1},
                                            int32_t{-1});
}

void update_sendUpdateResult(int type, const char* url, const char* rspCode, int result) {
    // The writer escapes quotes and backslashes in the url, which joining strings would not. The
    // result goes out twice, as a field of the message and inside this JSON.
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("type");
    w.Int(type);
    w.Key("url");
    w.String(url ? url : "");
    w.Key("result");
    w.Int(result);
    w.EndObject();
    std::string rsp = rspCode ? rspCode : "";
    velmora::table::update_result.send(rsp, int32_t{0}, static_cast<int32_t>(result),
                                       std::string_view(buf.GetString(), buf.GetSize()));
    eng::log("通知服务器更新结果：%d", result);
}

int update_receive_1(const char* data, long len) {
    short rspLen = 0, jsonLen = 0;
    int result = 0;
    char* rspCode = nullptr;
    char* json = nullptr;
    // VELMORA_UNPACK is given the length as an int, so a longer body is turned away before the
    // cast could cut it short.
    int got = len >= 0 && len <= INT_MAX
                  ? VELMORA_UNPACK(data, static_cast<int>(len), ">hpihp", &rspLen, &rspCode, &result, &jsonLen, &json)
                  : -1;
    auto freeTexts = [&] {
        VELMORA_FREE(rspCode);
        VELMORA_FREE(json);
    };
    if (got <= 0) {
        eng::log("update decision of %ld bytes is malformed, dropped", len);
        freeTexts();
        return -1;
    }
    eng::log("收到版本检测结果：%ld", static_cast<long>(result));

    MainSceneLayer* start = runningStartScreen();
    if (!start) {
        eng::log("update decision without the start screen, dropped");
        freeTexts();
        return -1;
    }
    if (result == -1 || result == 0) {
        freeTexts();
        if (result == -1) Tlv_toast::show("更新版本时出现未知错误!");
        start->startLogin();
        return 0;
    }

    // The kind is the decision's own: 1 or 3 resources, 2 application package.
    int kind = result == 1 || result == 3 ? 1 : result == 2 ? 2 : 0;
    // A result outside -1 to 3 has kind 0: the path stays empty, no loading layer appears, pkg.url
    // remains empty and the login starts below.
    std::string path = kind == 1 ? JniUtil::getSDPath() : kind == 2 ? Utils::getLocalResourcePath("") : "";
    Package pkg;
    if (kind != 0) {
        Tlv_waitMsgbox::show(kind == 1 ? "更新资源中，请稍后" : "更新版本中，请稍后", 200);
        LoadingLayer* loading = start->showLoadingLayer();
        loading->setBarVisible(true);
        loading->setFake(false);
        loading->setVisible(true);
        // Has to come before freeTexts, which releases json; the Package keeps its own copies.
        pkg = findPackage(json, jsonLen, kind);
    }
    std::string rsp = rspCode ? rspCode : "";
    freeTexts();

    // Also reached when the list has no package of the kind, or one without a url; with nothing to
    // fetch the player goes on to the login.
    if (pkg.url.empty()) {
        start->startLogin();
        return 0;
    }
    start->becomeNetDelegate();
    NetManager::g_close();
    // The manager is autoreleased, so a reference held elsewhere has to carry it past this frame.
    // Its fields are filled in before update() sets it going.
    auto* manager = new MyAssetsManager(path, pkg.url, pkg.version);
    manager->autorelease();
    manager->setDelegate(start);
    start->adoptManager(manager);
    manager->updateType = kind;
    manager->responseCode = rsp;
    manager->md5 = pkg.md5;
    manager->update();
    return 0;
}
