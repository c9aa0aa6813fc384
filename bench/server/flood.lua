-- wrk script: POSTs the replays listed in the file TILTSHOT_FLOOD_LIST in turn, as fast as the
-- server answers, each under its own name.
local bodies = {}
for path in io.lines(os.getenv("TILTSHOT_FLOOD_LIST")) do
  local file = assert(io.open(path, "rb"))
  bodies[#bodies + 1] = file:read("*a")
  file:close()
end
local sent = 0

request = function()
  sent = sent + 1
  local body = bodies[(sent - 1) % #bodies + 1]
  return wrk.format("POST", "/api/games?name=flood" .. (sent % 1000), nil, body)
end
