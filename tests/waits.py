"""How long a test waits for work the machine may be slow to do: a kernel's answer, a
background job, a thread that the test started. Every such wait returns as soon as the work
is done, so the bound costs nothing on a quiet machine; it is what a machine busy with
several times more processes than it has cores may take, and a wait that reaches it means
that the work never ends.

A wait that checks that something does NOT happen is no such wait: it takes a short time of
its own, long enough to see it happen."""

TIMEOUT = 120.0  # seconds
