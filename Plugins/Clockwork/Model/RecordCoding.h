#pragma once

// The JSON form of automations, their steps, values and wires, and of run records, as the
// automations file, the run files and the document file hold them. Writing leaves optional fields
// out when absent; reading ignores unknown keys, reads null optionals as absent, and fails a record
// with a RecordError naming where. A file of records is read record by record, so one bad record
// costs that record alone. Pure functions, any thread.

#include "Model/Automation.h"
#include "Model/Coding.h"
#include "Model/Run.h"

#include "Base/Json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vexo::clockwork {

base::Json encode(const NodeValue& value, DateForm dates = DateForm::text);
base::Json encode(const Node& node, DateForm dates = DateForm::text);
base::Json encode(const Edge& edge);
base::Json encode(const Automation& automation);
base::Json encode(const Run::Step& step);
base::Json encode(const Run& run);
base::Json encode(const std::vector<Node>& nodes);
base::Json encode(const std::vector<Edge>& edges);
base::Json encode(const std::vector<Automation>& automations);
base::Json encode(const std::vector<Run>& runs);

// The first of "text", "date", "number" and "days" that is present and not null decides the form;
// with none of them the read fails with "No value".
NodeValue decodeNodeValue(const base::Json& json, DateForm dates = DateForm::text);
Node decodeNode(const base::Json& json, DateForm dates = DateForm::text);
Edge decodeEdge(const base::Json& json);
Automation decodeAutomation(const base::Json& json);
Run decodeRun(const base::Json& json);
std::vector<Node> decodeNodes(const base::Json& json);
std::vector<Edge> decodeEdges(const base::Json& json);

// The records of a JSON array read one by one: those that read, in order, and for each that does
// not, its index and the reason. Throws DecodingError when the value is no array.
template <class Record>
struct RecordList {
    struct Failure {
        std::size_t index = 0;
        std::string reason;
    };
    std::vector<Record> records;
    std::vector<Failure> failures;
};

RecordList<Automation> decodeAutomationList(const base::Json& json);
RecordList<Run> decodeRunList(const base::Json& json);

}  // namespace vexo::clockwork
