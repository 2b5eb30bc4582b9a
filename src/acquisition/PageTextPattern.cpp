/*
 * Matches a chain of steps over a page without backtracking. The page is converted to UTF-8 once
 * and folded to lower case for searching, while group texts are cut from the unfolded copy at the
 * same offsets and turned back into GBK. Each text step gets its own Finder and the page gets one
 * LineFeeds; both keep their last hit, so queries that move forward reuse it. The constructor
 * checks that the chain has the shape under which those reused hits give the same matches as the
 * lazy regular expression.
 */
#include "acquisition/PageTextPattern.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "text/TextCodec.h"

namespace quillon::acquisition {
namespace {

using Kind = PageTextPattern::Step::Kind;
constexpr std::size_t npos = std::string::npos;

// "\s" of the regular expressions: blank, tab, LF, VT, FF, CR.
bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where a text occurs next, searched only forward: a query at or before the
// last hit reuses it.
class Finder {
  public:
    Finder(std::string_view haystack, std::string_view needle)
        : m_haystack(haystack), m_searcher(needle.begin(), needle.end()) {}

    std::size_t from(std::size_t pos) {
        // A kept hit still holds when the new start lies between the last start and that hit,
        // because nothing before the hit matched from there; after a miss, any later start misses
        // too.
        if (m_searched && pos >= m_from && (m_hit == npos || pos <= m_hit))
            return m_hit;
        const auto it = std::search(m_haystack.begin() + static_cast<std::ptrdiff_t>(pos),
                                    m_haystack.end(), m_searcher);
        m_hit = it == m_haystack.end() ? npos : static_cast<std::size_t>(it - m_haystack.begin());
        m_from = pos;
        m_searched = true;
        return m_hit;
    }

  private:
    std::string_view m_haystack;
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> m_searcher;
    bool m_searched = false;
    std::size_t m_from = 0;
    std::size_t m_hit = npos;
};

// The next line feed at or after a position, with the same reuse.
class LineFeeds {
  public:
    explicit LineFeeds(std::string_view text) : m_text(text) {}

    // The line feed ending the line of `pos`; the end of the text if none.
    std::size_t from(std::size_t pos) {
        // The kept line feed still holds for any pos between the last start and it, since no line
        // feed lies in between.
        if (!m_searched || pos < m_from || pos > m_hit) {
            m_hit = m_text.find('\n', pos);
            if (m_hit == npos)
                m_hit = m_text.size();
            m_from = pos;
            m_searched = true;
        }
        return m_hit;
    }

  private:
    std::string_view m_text;
    bool m_searched = false;
    std::size_t m_from = 0;
    std::size_t m_hit = 0;
};

} // namespace

PageTextPattern::Subject::Subject(std::string_view gbkPage) : m_utf8(text::gbkToUtf8(gbkPage)) {
    // Only ASCII letters change; the bytes of multi-byte UTF-8 sequences are all above that range,
    // so offsets in both copies match.
    m_folded = m_utf8;
    for (char& c : m_folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

PageTextPattern::PageTextPattern(std::vector<Step> steps) : m_steps(std::move(steps)) {
    bool shaped = !m_steps.empty() && m_steps.front().kind == Kind::Text;
    for (std::size_t i = 0; i < m_steps.size() && shaped; ++i) {
        const Step& step = m_steps[i];
        const Step* next = i + 1 < m_steps.size() ? &m_steps[i + 1] : nullptr;
        switch (step.kind) {
        case Kind::Text:
            // A text may hold no line feed or one only at its end, must already be in lower case
            // because it is compared with the folded page, and may not be followed by another
            // text.
            shaped = !step.text.empty() && step.text.find('\n') >= step.text.size() - 1 &&
                     std::none_of(step.text.begin(), step.text.end(),
                                  [](char c) { return c >= 'A' && c <= 'Z'; }) &&
                     (next == nullptr || next->kind != Kind::Text);
            break;
        case Kind::Gap:
            // A gap may not end the chain, since a lazy gap there would always capture nothing.
            shaped = next != nullptr && next->kind == Kind::Text;
            // The group count is the highest group number, so a number that is skipped still gets
            // a slot, which stays empty.
            m_groupCount = std::max(m_groupCount, step.group);
            break;
        case Kind::Blanks:
            // With a line feed before and a non-blank text after, the run of blanks can end in
            // only one place, so taking it greedily agrees with the expression.
            shaped = i > 0 && m_steps[i - 1].kind == Kind::Text &&
                     m_steps[i - 1].text.back() == '\n' && next != nullptr &&
                     next->kind == Kind::Text && !isBlank(next->text.front());
            break;
        }
    }
    if (!shaped)
        std::abort();
}

std::vector<std::vector<std::string>> PageTextPattern::findAll(const Subject& subject) const {
    const std::string_view folded = subject.m_folded;
    const std::string_view utf8 = subject.m_utf8;
    std::vector<Finder> finders;
    finders.reserve(m_steps.size());
    for (const Step& step : m_steps)
        finders.emplace_back(folded, step.kind == Kind::Text ? step.text : std::string_view());
    LineFeeds lineFeeds(folded);

    std::vector<std::vector<std::string>> matches;
    std::vector<std::pair<std::size_t, std::size_t>> groups(static_cast<std::size_t>(m_groupCount));
    const std::string_view first = m_steps.front().text;
    std::size_t start = finders.front().from(0);
    while (start != npos) {
        // The chain from this start: each gap up to the first occurrence of
        // its text on the same line, each other step right where it stands.
        std::size_t pos = start + first.size();
        bool matched = true;
        std::fill(groups.begin(), groups.end(), std::pair<std::size_t, std::size_t>{npos, npos});
        for (std::size_t i = 1; i < m_steps.size() && matched; ++i) {
            const Step& step = m_steps[i];
            if (step.kind == Kind::Gap) {
                const Step& after = m_steps[i + 1];
                const std::size_t hit = finders[i + 1].from(pos);
                // A hit beyond the line feed that ends pos's line would need "." to cross a line,
                // so the chain fails from this start.
                if (hit == npos || hit > lineFeeds.from(pos)) {
                    matched = false;
                    break;
                }
                if (step.group > 0)
                    groups[static_cast<std::size_t>(step.group - 1)] = {pos, hit};
                pos = hit + after.text.size();
                ++i; // its text is taken
            } else if (step.kind == Kind::Blanks) {
                while (pos < folded.size() && isBlank(folded[pos]))
                    ++pos;
            } else {
                matched = folded.compare(pos, step.text.size(), step.text) == 0;
                pos += step.text.size();
            }
        }
        if (!matched) {
            // On failure, the next occurrence of the first text after this start is tried.
            start = finders.front().from(start + 1);
            continue;
        }
        std::vector<std::string>& texts = matches.emplace_back();
        for (const auto& [from, to] : groups) {
            // A group number that no gap captures gives an empty text.
            texts.push_back(from == npos ? std::string()
                                         : text::utf8ToGbk(utf8.substr(from, to - from)));
        }
        // Matching goes on from the end of this match, so matches never overlap; because the first
        // text is never empty, this always moves forward.
        start = finders.front().from(pos);
    }
    return matches;
}

} // namespace quillon::acquisition
