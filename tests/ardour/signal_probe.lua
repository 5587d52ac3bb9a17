ardour {
	["type"]    = "dsp",
	name        = "DZ Signal Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Vexal Audio",
	description = [[Test helper: passes audio through unchanged and counts the frames, the samples
that are not finite numbers, and the largest magnitude it has seen.]]
}

-- Shared memory, in 32-bit words:
--   [0] reset request: the driver writes 1, the audio thread clears the statistics and writes 0
--   [1] frames seen since the last reset
--   [2] samples that were NaN or infinite
--   [3] largest magnitude of a finite sample (float)

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (4)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local shmem = self:shmem ()
	local counts = shmem:to_int (0):array ()
	local peak = shmem:to_float (3):array ()

	if shmem:atomic_get_int (0) ~= 0 then
		counts[2] = 0
		counts[3] = 0
		peak[1] = 0
		shmem:atomic_set_int (0, 0)
	end

	local bad = 0
	local top = peak[1]

	for c = 1, #ins do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end

		local a = ins[c]:array ()
		for s = 1, n_samples do
			local v = a[s]
			if v ~= v or v == math.huge or v == -math.huge then
				bad = bad + 1
			elseif v > top then
				top = v
			elseif -v > top then
				top = -v
			end
		end
	end

	counts[2] = counts[2] + n_samples
	counts[3] = counts[3] + bad
	peak[1] = top
end
