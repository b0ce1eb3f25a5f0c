-- wrk script for the engine benchmark: POSTs the JSON body of the file named by the first
-- argument, with the session key the second gives, on a fresh connection each time, and prints one parseable line at the end.
local path = wrk.path
local body
local authorization

init = function(args)
    local file = assert(io.open(args[1], "rb"))
    body = file:read("*a")
    file:close()
    authorization = "Bearer " .. args[2]
end

request = function()
    return wrk.format("POST", path, {
        ["Content-Type"] = "application/json",
        ["Accept"] = "application/json, text/event-stream",
        ["Connection"] = "close",
        ["Authorization"] = authorization,
    }, body)
end

done = function(summary, latency, requests)
    local seconds = summary.duration / 1e6
    local errors = summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status
        + summary.errors.timeout
    io.write(string.format("RESULT %.0f %.1f %.1f %d %d\n", summary.requests / seconds,
        latency:percentile(50), latency:percentile(99), errors, summary.requests))
end
