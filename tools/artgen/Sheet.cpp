/*
 * Joins many small SVG drawings into one tall one and later takes the drawn result apart again.
 * The cells recorded while stacking are what cutting needs, so they must stay in the order of the
 * drawings.
 */
#include "Sheet.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

namespace artgen {

// Cells are appended, so the caller passes an empty vector. On failure the sheet is left unset,
// but cells of the drawings already read remain.
bool stackDrawings(const std::vector<std::string>& svgs, std::string* sheet, std::vector<SheetCell>* cells,
                   std::string* error) {
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("svg");
    out.InsertEndChild(root);
    root->SetAttribute("xmlns", "http://www.w3.org/2000/svg");
    int width = 0, height = 0;
    for (const std::string& svg : svgs) {
        tinyxml2::XMLDocument one;
        if (one.Parse(svg.c_str(), svg.size()) != tinyxml2::XML_SUCCESS || !one.RootElement()) {
            *error = "cannot stack a drawing (" + std::string(one.ErrorStr() ? one.ErrorStr() : "?") + ")";
            return false;
        }
        // A tinyxml2 node belongs to its document, and this one is gone at the end of the loop
        // pass, so the root is cloned into the sheet's document.
        auto* nested = one.RootElement()->DeepClone(&out)->ToElement();
        // The height so far is the next top edge: drawings 40 and 60 high land at 0 and 40, in a
        // sheet 100 high.
        const SheetCell cell{height, nested->IntAttribute("width"), nested->IntAttribute("height")};
        nested->SetAttribute("x", 0);
        nested->SetAttribute("y", cell.y);
        root->InsertEndChild(nested);
        cells->push_back(cell);
        width = std::max(width, cell.width);
        height += cell.height;
    }
    root->SetAttribute("width", width);
    root->SetAttribute("height", height);
    root->SetAttribute("viewBox", ("0 0 " + std::to_string(width) + " " + std::to_string(height)).c_str());
    tinyxml2::XMLPrinter printer;
    out.Print(&printer);
    *sheet = printer.CStr();
    return true;
}

Picture cut(const Picture& sheet, const SheetCell& cell) {
    Picture out;
    if (cell.width > sheet.width || cell.y < 0 || cell.y + cell.height > sheet.height) return out;
    out.width = cell.width;
    out.height = cell.height;
    out.bytes.resize(static_cast<size_t>(cell.width) * cell.height * 4);
    for (int y = 0; y < cell.height; ++y) {
        // Every cell starts at the left edge, so a row is one copy; the sheet's rows may be wider
        // than the cell's, hence the two strides.
        std::memcpy(&out.bytes[static_cast<size_t>(y) * cell.width * 4],
                    &sheet.bytes[(static_cast<size_t>(cell.y + y) * sheet.width) * 4],
                    static_cast<size_t>(cell.width) * 4);
    }
    return out;
}

}  // namespace artgen
