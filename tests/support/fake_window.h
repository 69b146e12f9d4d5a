/*
 * Stands in for the real window by keeping rows, button state and control states in memory,
 * together with histories of the status texts, button swaps and control changes. The engine and
 * worker side writes through the WindowOperations overrides, and the test reads the outcome
 * through the accessors below them. Both sides take the same mutex for each call, so a single call
 * sees a consistent state, but two calls in a row may see a change made between them.
 */
#pragma once
// A window that records what the engine and the worker do to it. Safe to call
// from the worker thread while a test reads it.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "queue/window_operations.h"

namespace alinor::testing {

class FakeWindow : public WindowOperations {
public:
    struct Row {
        std::u16string Text;
        RowIcon Icon = RowIcon::File;
        bool Selected = false;
    };
    using ControlChange = std::pair<LockedControl, bool>;

    void SetStatusText(const std::u16string& text) override {
        std::lock_guard lock(mutex_);
        statusTexts_.push_back(text);
    }

    void ShowCancelButton(bool show) override {
        std::lock_guard lock(mutex_);
        cancelShown_ = show;
        buttonSwaps_.push_back(show);
    }

    void SetControlEnabled(LockedControl control, bool enabled) override {
        std::lock_guard lock(mutex_);
        enabled_[control] = enabled;
        // The map keeps just the latest state, so the history is what shows a control that was
        // disabled and enabled again.
        controlChanges_.emplace_back(control, enabled);
    }

    void AppendRow(const std::u16string& text, RowIcon icon) override {
        std::lock_guard lock(mutex_);
        rows_.push_back({text, icon, false});
    }

    void RemoveRow(int index) override {
        std::lock_guard lock(mutex_);
        // An index outside the rows removes nothing. Later rows move up by one, so a caller that
        // removes several by index must go from the last to the first.
        if (index >= 0 && index < static_cast<int>(rows_.size()))
            rows_.erase(rows_.begin() + index);
    }

    int RowCount() const override {
        std::lock_guard lock(mutex_);
        return static_cast<int>(rows_.size());
    }

    bool IsRowSelected(int index) const override {
        std::lock_guard lock(mutex_);
        // The range is tested before the row is read, so an index such as -1 counts as not
        // selected.
        return index >= 0 && index < static_cast<int>(rows_.size()) && rows_[index].Selected;
    }

    // Test side.
    void SelectRows(const std::vector<int>& indexes) {
        std::lock_guard lock(mutex_);
        // The new selection replaces the old one, and an empty list clears it.
        for (Row& row : rows_)
            row.Selected = false;
        // An index without a row makes at() throw std::out_of_range, with the earlier indexes
        // already selected.
        for (int index : indexes)
            rows_.at(index).Selected = true;
    }

    std::vector<Row> Rows() const {
        std::lock_guard lock(mutex_);
        // Returned by value: the copy is made under the lock, and the test can go through it while
        // the worker changes the rows.
        return rows_;
    }

    std::vector<std::u16string> RowTexts() const {
        std::lock_guard lock(mutex_);
        std::vector<std::u16string> texts;
        for (const Row& row : rows_)
            texts.push_back(row.Text);
        return texts;
    }

    std::vector<std::u16string> StatusTexts() const {
        std::lock_guard lock(mutex_);
        return statusTexts_;
    }

    // "" before the first text.
    std::u16string StatusText() const {
        std::lock_guard lock(mutex_);
        return statusTexts_.empty() ? std::u16string() : statusTexts_.back();
    }

    bool CancelButtonShown() const {
        std::lock_guard lock(mutex_);
        return cancelShown_;
    }

    // Every ShowCancelButton argument, in order.
    std::vector<bool> ButtonSwaps() const {
        std::lock_guard lock(mutex_);
        return buttonSwaps_;
    }

    // Controls start enabled.
    bool ControlEnabled(LockedControl control) const {
        std::lock_guard lock(mutex_);
        auto it = enabled_.find(control);
        return it == enabled_.end() || it->second;
    }

    // Every SetControlEnabled call, in order.
    std::vector<ControlChange> ControlChanges() const {
        std::lock_guard lock(mutex_);
        return controlChanges_;
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::vector<std::u16string> statusTexts_;
    bool cancelShown_ = false;
    std::vector<bool> buttonSwaps_;
    std::map<LockedControl, bool> enabled_;
    std::vector<ControlChange> controlChanges_;
};

} // namespace alinor::testing
