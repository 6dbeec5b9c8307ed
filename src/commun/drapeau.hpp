#pragma once

#include <atomic>

namespace quillmoor {

// Lowers a "running" flag however the work that raised it ends.
class BaisserEnSortant {
public:
    explicit BaisserEnSortant(std::atomic<bool>& drapeau) : drapeau_(drapeau) {}
    BaisserEnSortant(const BaisserEnSortant&) = delete;
    BaisserEnSortant& operator=(const BaisserEnSortant&) = delete;
    ~BaisserEnSortant() { drapeau_.store(false); }

private:
    std::atomic<bool>& drapeau_;
};

} // namespace quillmoor
