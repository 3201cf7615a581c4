#pragma once
#include <cstdint>
#include <string>

namespace pg::Text {

// Constant texts, in the interface language.
std::string mist();
std::string misted();
std::string harvestNotYet();
std::string shop();
std::string advertise();
std::string stop();
std::string batteryNote();
std::string quit();
std::string fertilize();
std::string fertilized();
std::string digNotYet();
std::string fellNotYet();

// Texts built around numbers.
std::string harvest(int64_t count, int64_t points);
std::string tally(int64_t points, int64_t harvested);
std::string shopItem(const std::string& name, int64_t price, const std::string& hours,
                     int64_t value, int64_t owned);
std::string signLink(const std::string& title);
std::string dig(int64_t count, int64_t points);
std::string fell(int64_t count, int64_t points);
std::string groveTally(int64_t points, int64_t dug, int64_t felled);
// The menu's version line; while saving fails it says so.
std::string versionLine(const std::string& version, bool savingFails);
// Said wherever the user may look while changes are not reaching the disk.
std::string notSaving();

}  // namespace pg::Text
