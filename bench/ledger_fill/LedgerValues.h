// The 53 ledger variables and the values both ledger-fill benchmarks (and sheetjs.js) put on a
// page, as UTF-8.
#pragma once

#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> LedgerValues()
{
    std::vector<std::pair<std::string, std::string>> v = {{"**sekou", "施工者名:山田建設"},
                                                          {"**genba", "現場名:髙橋邸新築工事"}};
    for (int slot = 1; slot <= 3; ++slot) {
        for (int item = 1; item <= 8; ++item) {
            const std::string key = std::to_string(slot) + std::to_string(item);
            v.emplace_back("**koumoku" + key, "項目" + std::to_string(slot) + "-" + std::to_string(item));
            v.emplace_back("**shousai" + key, "内容" + std::to_string(slot) + "-" + std::to_string(item));
        }
        v.emplace_back("**gazou" + std::to_string(slot), "");
    }
    return v;
}
