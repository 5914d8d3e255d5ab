// The label's layout: letters placed on lines in atlas pixels, converted to points, lines
// wrapped within the maximum width at words or at any letter, the text measured and each
// line aligned.

#include "director/Director.h"
#include "core/util/Utf8.h"
#include "text/FontAtlas.h"
#include "text/Label.h"

namespace ge2d {

namespace {

// A word: one CJK character, one space, or the run of other characters up to the next
// newline, space or CJK character.
int nextTokenLength(const std::u16string& text, int index) {
    // The caller deals with newlines first, so the first character is never one.
    const char16_t first = text[index];
    if (isCJKUnicode(first) || isUnicodeSpace(first)) return 1;
    int length = 1;
    for (size_t i = static_cast<size_t>(index) + 1; i < text.size(); ++i, ++length) {
        const char16_t c = text[i];
        if (c == u'\n' || isUnicodeSpace(c) || isCJKUnicode(c)) break;
    }
    return length;
}

}  // namespace

// Keeps a slot for a character that is not drawn, so that indices still match the text. Line and
// position are left untouched, so they mean nothing unless valid is set.
void Label::recordPlaceholderInfo(int letterIndex, char16_t utf16Char) {
    if (letterIndex >= static_cast<int>(_lettersInfo.size())) _lettersInfo.resize(letterIndex + 1);
    LetterInfo& info = _lettersInfo[letterIndex];
    info.utf16Char = utf16Char;
    info.valid = false;
    info.atlasIndex = -1;
}

void Label::recordLetterInfo(const Vec2& point, char16_t utf16Char, int letterIndex, int lineIndex) {
    if (letterIndex >= static_cast<int>(_lettersInfo.size())) _lettersInfo.resize(letterIndex + 1);
    LetterInfo& info = _lettersInfo[letterIndex];
    info.lineIndex = lineIndex;
    info.utf16Char = utf16Char;
    FontLetterDefinition def;
    info.valid = _fontAtlas->getLetterDefinitionForChar(utf16Char, def);
    info.positionX = point.x;
    info.positionY = point.y;
    info.atlasIndex = -1;
}

bool Label::multilineTextWrapByWord() {
    return multilineTextWrap(true);
}

bool Label::multilineTextWrapByChar() {
    return multilineTextWrap(false);
}

// The pen, kernings, advances and line steps are in atlas pixels; recorded positions, letter sizes
// and line widths are in points. _linesWidth is appended to and not cleared here, so it must be
// empty on entry. Empty text still yields one line of width 0.
bool Label::multilineTextWrap(bool byWord) {
    const int textLen = getStringLength();
    const float scale = Director::getInstance()->getContentScaleFactor();
    const float lineStep = _lineHeight + _lineSpacing * scale;
    int lineIndex = 0;
    float penX = 0.0f, lineY = 0.0f;
    float longestLine = 0.0f, rightEdge = 0.0f, highestY = 0.0f, lowestY = 0.0f;
    FontLetterDefinition def;

    // Closes the current line with the width committed so far. The highest and lowest marks are
    // not reset, as they span the whole text.
    auto newLine = [&]() {
        _linesWidth.push_back(rightEdge);
        rightEdge = 0.0f;
        penX = 0.0f;
        ++lineIndex;
        lineY -= lineStep;
    };

    for (int index = 0; index < textLen;) {
        const char16_t first = _utf16Text[index];
        if (first == u'\n') {
            recordPlaceholderInfo(index, first);
            newLine();
            ++index;
            continue;
        }
        const int tokenLen = byWord ? nextTokenLength(_utf16Text, index) : 1;
        // Working copies: a word that turns out not to fit leaves the committed pen and extents
        // unchanged, and letters it already recorded are overwritten when it is laid out again.
        float tokenPenX = penX, tokenRight = rightEdge, tokenHighest = highestY, tokenLowest = lowestY;
        bool wrapped = false;
        for (int i = 0; i < tokenLen; ++i) {
            const int letterIndex = index + i;
            const char16_t c = _utf16Text[letterIndex];
            if (c == u'\r' || !_fontAtlas->getLetterDefinitionForChar(c, def)) {
                recordPlaceholderInfo(letterIndex, c);
                continue;
            }
            // At scale 2, a pen at 20 with offset 2 gives x = 11 points; a letter 8 wide then ends
            // at 19 and wraps if the maximum is 18.
            const float letterX = (tokenPenX + def.offsetX) / scale;
            // A word that starts a line is never broken; any other moves whole to a new line.
            if (_maxLineWidth > 0 && penX > 0 && letterX + def.width > _maxLineWidth) {
                // This puts the pen back to 0, so the retry cannot wrap again and the outer loop
                // is sure to advance.
                newLine();
                wrapped = true;
                break;
            }
            const Vec2 position(letterX, (lineY - def.offsetY) / scale);
            recordLetterInfo(position, c, letterIndex, lineIndex);
            // The kerning stored for the next letter moves the pen ahead of it, so the last letter
            // has none to apply.
            if (!_horizontalKernings.empty() && letterIndex < textLen - 1)
                tokenPenX += static_cast<float>(_horizontalKernings[letterIndex + 1]);
            tokenPenX += static_cast<float>(def.xAdvance);
            // The line ends at the edge of its last letter, not at the pen, so the final advance
            // adds no width.
            tokenRight = position.x + def.width;
            if (tokenHighest < position.y) tokenHighest = position.y;
            if (tokenLowest > position.y - def.height) tokenLowest = position.y - def.height;
        }
        if (wrapped) continue;  // the same word again, from the start of the new line
        penX = tokenPenX;
        rightEdge = tokenRight;
        highestY = tokenHighest;
        lowestY = tokenLowest;
        if (longestLine < rightEdge) longestLine = rightEdge;
        index += tokenLen;
    }
    finishLayout(longestLine, highestY, lowestY, rightEdge, lineIndex);
    return true;
}

void Label::finishLayout(float longestLine, float highestY, float lowestY, float rightEdge, int lineIndex) {
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The last line has no newLine call to store its width; adding it here makes _linesWidth match
    // _numberOfLines.
    _linesWidth.push_back(rightEdge);
    _numberOfLines = lineIndex + 1;
    // Spacing counts only between lines: 3 lines of height 40 at scale 2 with spacing 5 take 60 +
    // 10 = 70 points.
    _textDesiredHeight = static_cast<float>(_numberOfLines) * _lineHeight / scale;
    if (_numberOfLines > 1) _textDesiredHeight += static_cast<float>(_numberOfLines - 1) * _lineSpacing;
    Size contentSize(_labelWidth, _labelHeight);
    if (_labelWidth <= 0) contentSize.width = longestLine;
    if (_labelHeight <= 0) contentSize.height = _textDesiredHeight;
    Node::setContentSize(contentSize);

    _tailoredTopY = contentSize.height;
    // Letters may reach outside the text block. With a desired height of 40, a lowest point of -43
    // puts the bottom at -3.
    if (highestY > 0) _tailoredTopY = contentSize.height + highestY;
    _tailoredBottomY = 0.0f;
    if (lowestY < -_textDesiredHeight) _tailoredBottomY = _textDesiredHeight + lowestY;
}

// Needs the sizes and line widths finishLayout has just stored. It reads the size through Node
// because the label's own getter can trigger a layout.
void Label::computeAlignmentOffset() {
    _linesOffsetX.clear();
    const Size& size = Node::getContentSize();
    switch (_hAlignment) {
        case TextHAlignment::LEFT:
            _linesOffsetX.assign(static_cast<size_t>(_numberOfLines), 0.0f);
            break;
        case TextHAlignment::CENTER:
            // In a width of 200, a line of 120 starts at 40 when centred and at 80 when
            // right-aligned; a line wider than the label gets a negative offset.
            for (float width : _linesWidth) _linesOffsetX.push_back((size.width - width) * 0.5f);
            break;
        case TextHAlignment::RIGHT:
            for (float width : _linesWidth) _linesOffsetX.push_back(size.width - width);
            break;
    }
    // This is the height of the text's top edge, from which letter positions run downwards. For
    // text 40 high in a label of 100 it is 100, 70 or 40 for top, centre or bottom.
    switch (_vAlignment) {
        case TextVAlignment::TOP:
            _letterOffsetY = size.height;
            break;
        case TextVAlignment::CENTER:
            _letterOffsetY = (size.height + _textDesiredHeight) * 0.5f;
            break;
        case TextVAlignment::BOTTOM:
            _letterOffsetY = _textDesiredHeight;
            break;
    }
}

}  // namespace ge2d
