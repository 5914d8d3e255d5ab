#pragma once
// The scenes `kolva --scene NAME` can show instead of the game: the plain host scene, the input
// probe and the engine's showcase scenes that the end-to-end tests drive. Each showcase lives in
// its own file under game/app/scenes/ and adds one row to the table in DemoScenes.cpp.

#include <string>
#include <vector>

namespace ge2d {
class Scene;
}

namespace kolva {

struct DemoScene {
    const char* name;
    const char* summary;  // one line for --help
    ge2d::Scene* (*make)();
};

const std::vector<DemoScene>& demoScenes();

// The row named `name`, or null.
const DemoScene* findDemoScene(const std::string& name);

// "a, b, c": the known names, for error messages.
std::string demoSceneNames();

}  // namespace kolva
