#pragma once
// The scroll bar's two images as base64 PNG text, drawn at build time by tools/uiimages:
// a white half-disc cap of 12 x 6 (flat side down) and a white strip of 12 x 1.

namespace ge2d::ui {

const char* scrollBarCapPng();
const char* scrollBarBodyPng();

}  // namespace ge2d::ui
