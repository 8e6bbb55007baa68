"""Widgets whose messages are packed as the kernel packs them for the page.

In a kernel every message of a widget's comm (its opening with its whole state, each change,
each custom message) goes through jupyter_client's JSON packer; a value JSON cannot carry
fails there (``ValueError: Can't clean for JSON``), or is cleaned with a warning printed into
the cell. Outside a kernel the comm sends nothing, so a view that the page could never
receive builds without a fault. ``packed_as_the_kernel_does`` gives every new widget a comm
that packs each message so: a value the packer refuses or cleans raises where the kernel's
would, and is noted in the list it returns."""
import warnings

import comm
from comm.base_comm import BaseComm


def packed_as_the_kernel_does(monkeypatch):
    from jupyter_client.session import json_packer

    refused = []

    class PackingComm(BaseComm):
        def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
            content = dict(data={} if data is None else data, comm_id=self.comm_id, **keys)
            with warnings.catch_warnings():
                # the packer's cleaning warns; its note on a naive date is hidden in a kernel
                warnings.simplefilter("error")
                warnings.simplefilter("ignore", DeprecationWarning)
                try:
                    json_packer(content)
                except Exception as error:
                    refused.append(f"{msg_type}: {type(error).__name__}: {error}")
                    raise

    monkeypatch.setattr(comm, "create_comm", PackingComm)
    return refused
