"""Widgets whose messages are packed as the kernel packs them for the page.

In a kernel every message of a widget's comm (its opening with its whole state, each change,
each custom message) goes through jupyter_client's JSON packer; a value JSON cannot carry
fails there (``ValueError: Can't clean for JSON``), or is cleaned with a warning printed into
the cell. Outside a kernel the comm sends nothing, so a view that the page could never
receive builds without a fault. ``packed_as_the_kernel_does`` gives every new widget a comm
that packs each message so: a value the packer refuses or cleans raises where the kernel's
would, and is noted in the list it returns. An array that a plotly figure sends as a binary
buffer is refused there too unless its type is one that plotly's page widget reads into a
typed array (``PAGE_ARRAY_TYPES``): the page cannot draw the figure of another."""
import warnings

import comm
from comm.base_comm import BaseComm

# the typed arrays of plotly's page widget, by the numpy type a buffer is sent with
PAGE_ARRAY_TYPES = {"int8", "int16", "int32", "uint8", "uint16", "uint32", "float32", "float64"}


def unreadable_arrays(data):
    """The types of the arrays in a widget message's ``data`` (``state`` and ``buffer_paths``)
    sent as buffers that plotly's page widget has no typed array for."""
    unreadable = []
    for path in data.get("buffer_paths") or ():
        holder = data.get("state", {})
        for key in path[:-1]:
            holder = holder[key]
        if path[-1] == "buffer" and isinstance(holder, dict) and "dtype" in holder:
            if holder["dtype"] not in PAGE_ARRAY_TYPES:
                unreadable.append(holder["dtype"])
    return unreadable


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
            unreadable = unreadable_arrays(content["data"])
            if unreadable:
                refused.append(f"{msg_type}: arrays the page cannot read: {unreadable}")
                raise TypeError(f"arrays of {unreadable} sent to the page, which has no typed array for them")

    monkeypatch.setattr(comm, "create_comm", PackingComm)
    return refused
