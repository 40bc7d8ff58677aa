#pragma once
#include "Scene/MyAssetsManager.h"

// Receives the results of a hot update, on the main thread.
class MyAssetsManagerDelegateProtocol {
public:
    virtual ~MyAssetsManagerDelegateProtocol() = default;
    virtual void onError(MyAssetsManager::ErrorCode) {}
    virtual void onProgress(int /*percent*/) {}
    virtual void onSuccess() {}
};
