import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
if str(HERE) not in sys.path:  # hostile_kit, the helpers of these tests
    sys.path.insert(0, str(HERE))
