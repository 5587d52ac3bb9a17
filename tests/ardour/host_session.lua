-- One ardour7-lua run of the host integration test; ardour_host_test.py starts it and checks what it
-- prints. Each run uses Ardour's Dummy audio backend, whose inputs play generated pink noise.
--
--   ardour7-lua host_session.lua create DIR NAME uid=UID rate=RATE [set:LABEL=VALUE ...]
--       Creates session NAME in DIR at RATE Hz with one stereo track, inserts the plug-in UID and the signal
--       probe after it, runs the engine, sets the given parameters (normalised 0..1 values), runs
--       again (also with a hot input, at another block size, and bypassed), and saves.
--   ardour7-lua host_session.lua reload DIR NAME uid=UID rate=RATE snapshot=SNAPSHOT
--       Loads session NAME from DIR, reports what came back, runs the engine, and saves the state
--       again as SNAPSHOT.
--
-- Lines for the driver start with "dz: ". A failed step prints "dz: error ..." and exits 1.

local rate -- of the session, in Hz
local trackName = "Programme"
local probeName = "DZ Signal Probe"

local function fail (message)
	error ("dz-fail: " .. message, 0)
end

local function report (fmt, ...)
	print ("dz: " .. string.format (fmt, ...))
end

local function parseArguments ()
	local options = { mode = arg[1], dir = arg[2], name = arg[3], settings = {} }
	if options.mode == nil or options.dir == nil or options.name == nil then
		fail ("usage: host_session.lua create|reload DIR NAME [key=value ...]")
	end
	for i = 4, #arg do
		local key, value = string.match (arg[i], "^([^=]+)=(.*)$")
		if key == nil then
			fail ("not a key=value argument: " .. arg[i])
		end
		local label = string.match (key, "^set:(.+)$")
		if label then
			local number = tonumber (value)
			if number == nil then fail ("not a number for " .. label .. ": " .. value) end
			table.insert (options.settings, { label = label, value = number })
		else
			options[key] = value
		end
	end
	if options.uid == nil then fail ("missing uid=") end
	rate = tonumber (options.rate)
	if rate == nil then fail ("missing rate=") end
	return options
end

local function startEngine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if backend == nil or backend:isnil () then
		fail ("Ardour's Dummy audio backend is not available")
	end
	backend:set_device_name ("Pink Noise")
	return backend
end

local function pluginOf (proc)
	return proc:to_insert ():plugin (0)
end

local function isOurPlugin (proc, uid)
	if proc:isnil () or proc:to_insert ():isnil () then return false end
	local info = pluginOf (proc):get_info ()
	return info.type == ARDOUR.PluginType.VST3 and info.unique_id == uid
end

local function findProcessors (route, uid)
	local plugin, probe
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		if isOurPlugin (proc, uid) then
			plugin = plugin or proc
		elseif proc:display_name () == probeName then
			probe = probe or proc
		end
		i = i + 1
	end
	if plugin == nil then fail ("the plug-in " .. uid .. " is not on track " .. route:name ()) end
	if probe == nil then fail ("the signal probe is not on track " .. route:name ()) end
	return plugin, probe
end

local function parameterIndex (plugin, label)
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (j) == label then return j end
	end
	fail ("the plug-in has no parameter named " .. label)
end

local function reportParameters (tag, proc)
	local plugin = pluginOf (proc)
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
			local value = ARDOUR.LuaAPI.get_processor_param (proc, j, true)
			report ("param %s %d %.9g %s", tag, j, value, plugin:parameter_label (j))
		end
	end
end

local function reportInsert (proc)
	report ("insert name=%s inputs=%d outputs=%d latency=%d active=%d", proc:display_name (),
		proc:input_streams ():n_audio (), proc:output_streams ():n_audio (),
		proc:signal_latency (), proc:active () and 1 or 0)
end

-- Runs the engine until the probe behind the plug-in has seen the given amount of audio, polling the
-- plug-in's state meanwhile, and reports what the probe saw. The optional action runs once the probe
-- has started counting, so that the phase includes what it changes.
local function runPhase (name, seconds, proc, probe, action)
	local shmem = pluginOf (probe):to_luaproc ():shmem ()
	local wanted = math.floor (seconds * rate)
	-- Generous: the engine runs in real time, slower only if the plug-in cannot keep up.
	local deadline = ARDOUR.LuaAPI.monotonic_time () + (10 * seconds + 10) * 1e6

	shmem:atomic_set_int (0, 1)
	while shmem:atomic_get_int (0) ~= 0 do
		if ARDOUR.LuaAPI.monotonic_time () > deadline then
			fail ("phase " .. name .. ": the engine does not process the track")
		end
		ARDOUR.LuaAPI.usleep (10000)
	end
	if action then action () end

	local polls, inactive = 0, 0
	while shmem:to_int (0):array ()[2] < wanted do
		if ARDOUR.LuaAPI.monotonic_time () > deadline then
			fail (string.format ("phase %s: only %d of %d frames processed in time", name,
				shmem:to_int (0):array ()[2], wanted))
		end
		ARDOUR.LuaAPI.usleep (50000)
		polls = polls + 1
		if not proc:active () then inactive = inactive + 1 end
	end

	local counts = shmem:to_int (0):array ()
	local peak = shmem:to_float (3):array ()[1]
	local peakDb = peak > 0 and 20 * math.log (peak, 10) or -999
	report ("run %s frames=%d nonfinite=%d peak_db=%.4f polls=%d inactive=%d dsp_load=%.1f",
		name, counts[2], counts[3], peakDb, polls, inactive, AudioEngine:get_dsp_load ())
end

local function setParameter (proc, label, value)
	local index = parameterIndex (pluginOf (proc), label)
	if not ARDOUR.LuaAPI.set_processor_param (proc, index, value) then
		fail ("the host refused to set " .. label)
	end
end

-- Lets the process thread hand pending parameter changes to the plug-in: waits for a few process
-- cycles, which take about 0.1 s, with a deadline that holds on a loaded machine (the call takes
-- its timeout in milliseconds, and answers false when it runs out).
local settleTimeoutMs = 10000

local function settle (after)
	if not ARDOUR.LuaAPI.wait_for_process_callback (4, settleTimeoutMs) then
		fail (string.format ("the engine ran no process cycles within %d s after %s", settleTimeoutMs // 1000, after))
	end
end

local function save (snapshot)
	local result = Session:save_state (snapshot, false, false, false, false, false)
	if result ~= 0 then fail ("saving the session failed (" .. tostring (result) .. ")") end
	report ("saved %s", snapshot == "" and "(session)" or snapshot)
end

local function create (options)
	startEngine ()
	if create_session (options.dir, options.name, rate) == nil then
		fail ("could not create session " .. options.name .. " in " .. options.dir)
	end

	local listed = false
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.type == ARDOUR.PluginType.VST3 and info.unique_id == options.uid then
			report ("listed name=%s maker=%s", info.name, info.creator)
			listed = true
		end
	end
	if not listed then fail ("Ardour does not list the plug-in " .. options.uid) end

	local tracks = Session:new_audio_track (2, 2, nil, 1, trackName,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then fail ("could not create a stereo track") end
	local track = tracks:front ()
	-- Play what arrives at the inputs, whatever the transport does.
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput,
		PBD.GroupControlDisposition.NoGroup)

	local proc = ARDOUR.LuaAPI.new_plugin (Session, options.uid, ARDOUR.PluginType.VST3, "")
	if proc:isnil () then fail ("Ardour could not instantiate the plug-in") end
	if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then
		fail ("could not insert the plug-in on the track")
	end
	local probe = ARDOUR.LuaAPI.new_luaproc (Session, probeName)
	if probe:isnil () then fail ("the signal probe script is not found") end
	if track:add_processor_by_index (probe, 1, nil, true) ~= 0 then
		fail ("could not insert the signal probe")
	end
	if not track:nth_plugin (0):sameinstance (proc) or not track:nth_plugin (1):sameinstance (probe) then
		fail ("the signal probe is not right behind the plug-in")
	end

	reportInsert (proc)
	reportParameters ("initial", proc)
	runPhase ("defaults", 1.0, proc, probe)

	for _, setting in ipairs (options.settings) do
		setParameter (proc, setting.label, setting.value)
	end
	settle ("setting the parameters")
	reportParameters ("set", proc)
	runPhase ("settings", 2.0, proc, probe)

	-- A hot input: the track's trim raises it by 12 dB at once, so that the limiter must act.
	local trim = track:trim_control ()
	runPhase ("hot", 1.0, proc, probe, function ()
		trim:set_value (4.0, PBD.GroupControlDisposition.NoGroup)
	end)
	trim:set_value (1.0, PBD.GroupControlDisposition.NoGroup)

	-- A host may change the block size at any time; the plug-in is prepared again.
	if AudioEngine:set_buffer_size (256) ~= 0 then fail ("could not change the block size") end
	runPhase ("block256", 0.5, proc, probe)
	if AudioEngine:set_buffer_size (1024) ~= 0 then fail ("could not restore the block size") end

	setParameter (proc, "Bypass", 1)
	settle ("bypassing the plug-in")
	runPhase ("bypassed", 0.5, proc, probe)
	setParameter (proc, "Bypass", 0)
	settle ("resuming the plug-in")
	runPhase ("resumed", 0.5, proc, probe)

	reportInsert (proc)
	reportParameters ("final", proc)
	save ("")
end

local function reload (options)
	if options.snapshot == nil then fail ("missing snapshot=") end
	startEngine ()
	if load_session (options.dir, options.name) == nil then
		fail ("could not load session " .. options.name .. " from " .. options.dir)
	end
	local track = Session:route_by_name (trackName)
	if track:isnil () then fail ("track " .. trackName .. " did not come back") end
	local proc, probe = findProcessors (track, options.uid)

	reportInsert (proc)
	reportParameters ("restored", proc)
	runPhase ("restored", 1.0, proc, probe)
	save (options.snapshot)
end

local sessionOpen = false
local ok, message = xpcall (function ()
	local options = parseArguments ()
	if options.mode == "create" then
		sessionOpen = true
		create (options)
	elseif options.mode == "reload" then
		sessionOpen = true
		reload (options)
	else
		fail ("unknown mode " .. options.mode)
	end
end, function (e)
	if type (e) == "string" and string.sub (e, 1, 9) == "dz-fail: " then
		return string.sub (e, 10)
	end
	return debug.traceback (tostring (e), 2)
end)

if not ok then
	report ("error %s", message)
end
if sessionOpen then
	close_session ()
end
if ok then
	report ("done")
end
os.exit (ok and 0 or 1)
