"""A real kernel for each test (see ``kernel_session``)."""
import pytest


@pytest.fixture
def kernel():
    from kernel_session import Kernel

    kernel = Kernel()
    try:
        yield kernel
    finally:
        kernel.close()
