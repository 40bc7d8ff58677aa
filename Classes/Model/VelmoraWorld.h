#pragma once

// The world graph of maps and transport points, made empty on first use.
class VelmoraWorld {
public:
    static VelmoraWorld* getInstance();
    static bool hasInstance();
    // Deletes the graph with everything it holds and clears the instance.
    static void destroyInstance();

private:
    VelmoraWorld();
    ~VelmoraWorld();
    static VelmoraWorld* s_instance;
};
