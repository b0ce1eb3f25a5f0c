// The shown display rows in runs, each skipped while its row views stay equal.

#include "Home/RowList.h"

#include "Chat/Chat.h"
#include "Home/RowCache.h"

#include "UI/Views.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

namespace vexo::parley {

using namespace ui;

View RowList::body() const {
    const bool working = chat->isWorking();
    const std::vector<Row>& rows = cache->rows(chat->feed, working);
    // The clamps keep the subtraction from wrapping: a negative `shown` gives no rows and one
    // above the row count gives them all. With 200 rows and 80 shown, `start` is 120.
    const std::size_t start = rows.size() - std::min(rows.size(), static_cast<std::size_t>(std::max(shown, 0)));
    const std::optional<std::string> lastID = working && !rows.empty() ? std::optional(rows.back().id()) : std::nullopt;
    const BubbleJoin::Joins joins = BubbleJoin::compute(std::span<const Row>(rows).subspan(start), notes, tail);

    std::vector<View> runs;
    for (std::size_t first = start; first < rows.size();) {
        // Runs end at multiples of `runLength` in the whole list, not relative to `start`. From
        // 120 of 200 rows they are 120 to 128, 128 to 192 and 192 to 200, numbered 1, 2 and 3. If
        // `start` moves back to 40, runs 2 and 3 keep their rows and only the earlier ones change.
        const std::size_t end = std::min(rows.size(), (first / runLength + 1) * runLength);
        RowRun run;
        run.rows.reserve(end - first);
        for (std::size_t i = first; i < end; ++i) {
            const Row& row = rows[i];
            BubbleJoin join;
            if (row.isUser())
                if (const auto found = joins.rows.find(row.id()); found != joins.rows.end()) join = found->second;
            run.rows.push_back(RowView{.store = store,
                                       .chat = chat,
                                       .row = row,
                                       .live = lastID && row.id() == *lastID,
                                       .join = join});
        }
        // The id is the run's number in the whole list, so it stays with the same run when earlier
        // runs are added in front.
        runs.push_back(Equatable(std::move(run)).id(static_cast<std::int64_t>(first / runLength)));
        first = end;
    }
    return Group(std::move(runs));
}

View RowRun::body() const {
    std::vector<View> views;
    views.reserve(rows.size());
    // Rows are compared again one by one, so in a run that did change, the row views that stayed
    // equal are still skipped.
    for (const RowView& row : rows) views.push_back(Equatable(row).id(row.row.id()));
    return Group(std::move(views));
}

}  // namespace vexo::parley
