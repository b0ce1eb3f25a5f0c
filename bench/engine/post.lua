-- wrk script for the engine benchmark: POSTs the JSON body of the file named by the first
-- argument on a fresh connection each time, and prints one parseable line at the end.
local path = wrk.path
local body

init = function(args)
    local file = assert(io.open(args[1], "rb"))
    body = file:read("*a")
    file:close()
end

request = function()
    return wrk.format("POST", path, {
        ["Content-Type"] = "application/json",
        ["Accept"] = "application/json, text/event-stream",
        ["Connection"] = "close",
    }, body)
end

done = function(summary, latency, requests)
    local seconds = summary.duration / 1e6
    local errors = summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status
        + summary.errors.timeout
    io.write(string.format("RESULT %.0f %.1f %.1f %d %d\n", summary.requests / seconds,
        latency:percentile(50), latency:percentile(99), errors, summary.requests))
end
