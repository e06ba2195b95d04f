/*
 * Collects text and writes it to the output device in runs of one font and one set of attributes.
 * Each setter flushes the pending text before it changes anything, so that text keeps its old
 * look. Flush(true) must be the last call and come once, because m_FontStarted stays set after the
 * closing EndFont.
 */
#include <ZorvoConverters/ZorvoWPTextParser.h>

#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <string>

namespace ZorvoConvertersNS {

namespace {

const std::string WP_FONT_NAME = WPTextWriter::FONT_NAME;

} // namespace

WPTextWriter::WPTextWriter(OutputDevice& output)
    : m_Output(output), m_FontNameID(output.DefineFontName({WP_FONT_NAME, false, false}))
{
}

void WPTextWriter::Flush(bool end)
{
    // The font is switched before the string goes out, so the pending text is written in the new
    // font.
    if (m_FontChanged) {
        if (m_FontStarted)
            m_Output.EndFont();
        const std::uint32_t font = m_Output.DefineFont({m_FontNameID, m_FontSize, m_FontColor});
        m_Output.StartFont({font});
        m_FontStarted = true;
        m_FontChanged = false;
    }
    if (!m_String.String().empty()) {
        m_String.FontSize(static_cast<float>(m_FontSize));
        m_Output.WriteString(m_String);
        m_String.String().clear();
    }
    if (end && m_FontStarted)
        m_Output.EndFont();
}

void WPTextWriter::SetAttribute(std::uint32_t bit, bool on)
{
    std::uint32_t& attributes = m_String.StringAttributes();
    if (on && (attributes & bit) != 0)
        return;
    Flush(false);
    if (on)
        attributes |= bit;
    else
        attributes &= ~bit;
}

void WPTextWriter::SetFontSize(std::uint32_t points)
{
    // Zero is ignored, so the current size stays in force.
    if (points == 0 || points == m_FontSize)
        return;
    Flush(false);
    m_FontSize = points;
    m_FontChanged = true;
}

} // namespace ZorvoConvertersNS
