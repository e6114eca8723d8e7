// The JDK's own SSL 3.0 client doing what `fetch URL /dev/null` does: one
// GET over SSL 3.0 with RSA, RC4-128 and MD5, the body read and dropped.
//
//   java bench/SslGetClient.java PORT PATH
import java.io.*;
import java.security.*;
import java.security.cert.X509Certificate;
import javax.net.ssl.*;

public class SslGetClient {
    public static void main(String[] args) throws Exception {
        // SSL 3.0 and RC4 are switched off by default.
        Security.setProperty("jdk.tls.disabledAlgorithms", "");
        Security.setProperty("jdk.certpath.disabledAlgorithms", "");
        // As the engine, the server is not authenticated by its chain.
        TrustManager[] trustAll = {new X509TrustManager() {
            public void checkClientTrusted(X509Certificate[] chain, String type) {}
            public void checkServerTrusted(X509Certificate[] chain, String type) {}
            public X509Certificate[] getAcceptedIssuers() { return new X509Certificate[0]; }
        }};
        SSLContext context = SSLContext.getInstance("SSLv3");
        context.init(null, trustAll, null);
        try (SSLSocket socket = (SSLSocket) context.getSocketFactory().createSocket("127.0.0.1",
                Integer.parseInt(args[0]))) {
            socket.setEnabledProtocols(new String[] {"SSLv3"});
            socket.setEnabledCipherSuites(new String[] {"SSL_RSA_WITH_RC4_128_MD5"});
            OutputStream out = socket.getOutputStream();
            out.write(("GET " + args[1] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").getBytes());
            out.flush();
            InputStream in = socket.getInputStream();
            byte[] block = new byte[1 << 16];
            long total = 0;
            for (int count; (count = in.read(block)) > 0;)
                total += count;
            if (total == 0)
                System.exit(1);
        }
    }
}
