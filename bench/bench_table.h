#pragma once
// The one table a benchmark prints: every measure with our figure, the peer's figure beside it and
// the ratio ours / peer (for times below 1 means faster than the peer, for rates above 1 does).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

class BenchTable {
public:
    explicit BenchTable(std::string title) : m_title(std::move(title)) {}

    // A measure with a peer; a peer figure that is not a positive number gives no ratio.
    void add(const std::string &measure, const std::string &unit, double ours, const std::string &peer,
             double theirs)
    {
        m_rows.push_back({measure, unit, number(ours), peer, number(theirs),
                          theirs > 0 && std::isfinite(theirs) ? ratio(ours / theirs) : "-"});
    }
    // A measure that no peer does.
    void add(const std::string &measure, const std::string &unit, double ours)
    {
        m_rows.push_back({measure, unit, number(ours), "-", "-", "-"});
    }

    void print() const
    {
        const Row head{"measure", "unit", "ours", "peer", "peer's", "ours/peer"};
        Row width{};
        for (const Row &r : rowsWith(head))
            for (int i = 0; i < kColumns; ++i)
                width[i] = std::string(std::max(width[i].size(), r[i].size()), ' ');
        std::printf("%s\n", m_title.c_str());
        for (const Row &r : rowsWith(head)) {
            for (int i = 0; i < kColumns; ++i) {
                const bool left = i == 0 || i == 1 || i == 3;
                std::printf(left ? "%-*s" : "%*s", int(width[i].size()), r[i].c_str());
                std::printf(i + 1 < kColumns ? "  " : "\n");
            }
        }
        std::fflush(stdout);
    }

private:
    static constexpr int kColumns = 6;
    struct Row {
        std::string cell[kColumns];
        std::string &operator[](int i) { return cell[i]; }
        const std::string &operator[](int i) const { return cell[i]; }
    };

    std::vector<Row> rowsWith(const Row &head) const
    {
        std::vector<Row> all{head};
        all.insert(all.end(), m_rows.begin(), m_rows.end());
        return all;
    }
    static std::string number(double v)
    {
        if (!std::isfinite(v))
            return "-";
        char buf[32];
        std::snprintf(buf, sizeof buf, std::fabs(v) >= 100 ? "%.0f" : "%.1f", v);
        return buf;
    }
    static std::string ratio(double v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, v < 0.1 ? "%.3fx" : "%.2fx", v);
        return buf;
    }

    std::string m_title;
    std::vector<Row> m_rows;
};
