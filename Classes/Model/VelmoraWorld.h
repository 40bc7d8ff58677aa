#pragma once

// The world graph of maps and transport points, made empty on first use.
class VelmoraWorld {
public:
    static VelmoraWorld* getInstance();
    static bool hasInstance();
    // Deletes the graph with everything it holds and clears the instance.
    static void destroyInstance();

    // Decodes message 0x105C into the graph.
    void loadWorldPath(const char* body, long len);
    // Ends the active route.
    void stopWorldPath() { routeActive = false; }
    bool isRouteActive() const { return routeActive; }

private:
    VelmoraWorld();
    ~VelmoraWorld();
    static VelmoraWorld* s_instance;
    bool routeActive = false;
};
